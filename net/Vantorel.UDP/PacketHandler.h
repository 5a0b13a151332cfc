// PacketHandler: dispatches every received datagram of a connection by its first byte -
// pings and pongs to the PingHandler (raising OnKeepAlive), ACKs and reliable fragments to the
// MessageHandler, and complete command bodies (reliable or unreliable) to the command handler.
//
//   bool handled = packetHandler.HandleIncommingData(buffer, 0, length, netManager, socket,
//                                                    commandHandler, &EnumInfoOf<Command>());
//
// Each command handler gets a reader that owns a copy of the body, so it may keep or move it.
#pragma once

#include <cstdint>
#include <optional>

#include "net/Vantorel.Commands/ICommandHandler.h"
#include "net/Vantorel.Serialization/EnumTraits.h"
#include "net/Vantorel.Serialization/Event.h"
#include "net/Vantorel.UDP/NetManager.h"

namespace Vantorel::UDP {

class PacketHandler {
public:
    // (state, reference): reference is the ping id for a ping, none for a pong.
    Serialization::Event<void*, std::optional<int32_t>> OnKeepAlive;

    // True when the datagram was handled; false for an unknown type, a malformed datagram, an
    // error, or a command handler that returned false.
    bool HandleIncommingData(const uint8_t* buffer, int32_t offset, int32_t length, NetManager& netManager,
                             void* state, Commands::ICommandHandler& commandHandler,
                             const Serialization::EnumInfo* commandType);
    Commands::Task<bool> HandleIncommingDataAsync(const uint8_t* buffer, int32_t offset, int32_t length,
                                                  NetManager& netManager, void* state,
                                                  Commands::ICommandHandlerAsync& commandHandler,
                                                  const Serialization::EnumInfo* commandType);

private:
    // Handles every type except the command-carrying ones; none when the datagram carries a command.
    std::optional<bool> HandleControl(const uint8_t* buffer, int32_t offset, int32_t length,
                                      NetManager& netManager, void* state);
};

}  // namespace Vantorel::UDP
