/*
 * Routes each received datagram by its type byte. HandleControl deals with pings, pongs and ACKs
 * on the spot and passes over the two kinds that carry commands. An unreliable datagram yields one
 * command; a reliable fragment goes to the message handler, and complete messages are then drained
 * in order. The plain and the coroutine variant follow the same steps and stop at the first
 * command the handler refuses.
 */
#include "net/Vantorel.UDP/PacketHandler.h"

#include <exception>
#include <vector>

#include "net/Vantorel.UDP/Format.h"
#include "net/Vantorel.UDP/PacketType.h"

namespace Vantorel::UDP {
namespace {

void LogError(NetManager& netManager, const std::exception& e) {
    // No portable stack trace here: the error text and where it was caught.
    netManager.Logger.Log(LogLevel::Error,
                          Detail::Cat(e.what(), "\n   at PacketHandler.HandleIncommingData"));
}

// Copies the body, so the reader does not depend on a span that the next GetNextPacket call makes
// invalid.
Commands::CommandObjectReader MakeReader(const Serialization::EnumInfo* commandType,
                                         std::span<const uint8_t> body) {
    return Commands::CommandObjectReader(commandType, std::vector<uint8_t>(body.begin(), body.end()));
}

}  // namespace

// True means handled, false means too short or of unknown type, and an empty result means the
// datagram carries a command the caller must process.
std::optional<bool> PacketHandler::HandleControl(const uint8_t* buffer, int32_t offset, int32_t length,
                                                 NetManager& netManager, void* state) {
    if (length < 1) return false;
    switch (static_cast<PacketType>(buffer[offset])) {
        case PacketType::Ping: {
            // ProcessPing is not told the length, so the size has to be checked before the call.
            // Longer datagrams pass.
            if (length < PingHandler::PingPacketSize) return false;
            const int32_t id = netManager.PingHandler->ProcessPing(buffer, offset);
            OnKeepAlive.Raise(state, id);
            return true;
        }
        case PacketType::Pong:
            if (length < PingHandler::PongPacketSize) return false;
            netManager.PingHandler->ProcessPong(buffer, offset);
            // A pong raises the same event as a ping, but without an id.
            OnKeepAlive.Raise(state, std::nullopt);
            return true;
        case PacketType::ACK:
            if (length < MessageHandler::AckPacketSize) return false;
            netManager.MessageHandler->ProcessAck(buffer, offset, length);
            return true;
        case PacketType::UnreliablePacket:
        case PacketType::ReliableOrdered:
            return std::nullopt;
    }
    return false;
}

// False covers a bad datagram, a refused command and a caught exception. A reliable fragment that
// completes no message still gives true.
bool PacketHandler::HandleIncommingData(const uint8_t* buffer, int32_t offset, int32_t length,
                                        NetManager& netManager, void* state,
                                        Commands::ICommandHandler& commandHandler,
                                        const Serialization::EnumInfo* commandType) {
    try {
        // This tests whether there is a result, not its value, so a false from HandleControl is
        // returned too. Going past this line also proves that the type byte exists.
        if (auto handled = HandleControl(buffer, offset, length, netManager, state)) return *handled;
        if (buffer[offset] == static_cast<uint8_t>(PacketType::UnreliablePacket)) {
            auto reader =
                MakeReader(commandType, netManager.GetUnreliablePacketPayload(buffer, offset, length));
            return commandHandler.HandleCommand(reader, state);
        }
        // Also look for a buffered message when this fragment completes none: after a handler
        // refused one, the next complete message would otherwise wait for ever.
        auto message = netManager.MessageHandler->AddToBuffer(buffer, offset, length);
        if (!message) message = netManager.MessageHandler->GetNextPacket();
        while (message) {
            auto reader = MakeReader(commandType, *message);
            // A refused message has already been taken from the message handler, and the later
            // ones stay there. If 4, 5 and 6 are complete and 5 is refused, 6 waits for the next
            // reliable datagram.
            if (!commandHandler.HandleCommand(reader, state)) return false;
            message = netManager.MessageHandler->GetNextPacket();
        }
        return true;
    } catch (const std::exception& e) {
        LogError(netManager, e);
        return false;
    }
}

// The manager, command handler, command type and state are used again after suspensions, so they
// must outlive the task. The message handler's inbound side serves one receive at a time, so let
// the task finish before handling the connection's next datagram.
Commands::Task<bool> PacketHandler::HandleIncommingDataAsync(const uint8_t* buffer, int32_t offset,
                                                             int32_t length, NetManager& netManager,
                                                             void* state,
                                                             Commands::ICommandHandlerAsync& commandHandler,
                                                             const Serialization::EnumInfo* commandType) {
    // The caller's buffer is read only before the first suspension; each message is copied out
    // and the next one taken from the handler only after the previous one was handled, so a
    // refusal leaves the later messages buffered, as in the plain variant.
    std::optional<std::vector<uint8_t>> body;
    // Remembered here because the type byte may not be read from the caller's buffer after a
    // suspension.
    bool reliable = false;
    try {
        if (auto handled = HandleControl(buffer, offset, length, netManager, state)) co_return *handled;
        if (buffer[offset] == static_cast<uint8_t>(PacketType::UnreliablePacket)) {
            auto payload = netManager.GetUnreliablePacketPayload(buffer, offset, length);
            // An empty payload still sets body, so the command handler is called with an empty
            // reader.
            body.emplace(payload.begin(), payload.end());
        } else {
            reliable = true;
            auto message = netManager.MessageHandler->AddToBuffer(buffer, offset, length);
            if (!message) message = netManager.MessageHandler->GetNextPacket();
            if (message) body.emplace(message->begin(), message->end());
        }
    } catch (const std::exception& e) {
        LogError(netManager, e);
        co_return false;
    }
    while (body) {
        try {
            Commands::CommandObjectReader reader(commandType, std::move(*body));
            // Moving the vector out leaves the optional set; without the reset the loop would go
            // round again with a moved-from body when no message follows.
            body.reset();
            if (!co_await commandHandler.HandleCommandAsync(reader, state)) co_return false;
            // An unreliable datagram holds a single command, so buffered reliable messages are not
            // touched.
            if (!reliable) co_return true;
            if (auto next = netManager.MessageHandler->GetNextPacket())
                body.emplace(next->begin(), next->end());
        } catch (const std::exception& e) {
            LogError(netManager, e);
            co_return false;
        }
    }
    // Also reached when a reliable fragment left nothing to deliver.
    co_return true;
}

}  // namespace Vantorel::UDP
