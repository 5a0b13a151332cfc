// NetManager: one connection's UDP pieces together (its logger, PingHandler and
// MessageHandler), the process-wide clock and MTU table, and unreliable datagrams
// (04 followed by a command body).
//
//   auto ping = std::make_unique<PingHandler>(500, 3);
//   auto messages = std::make_unique<MessageHandler>(200, 100, 8000, sendReliable, sendAck, 100, 6,
//                                                    onTimeout, ping.get());
//   NetManager manager(std::move(ping), std::move(messages), sendUnreliable, NetManager::PossibleMtu[0],
//                      static_cast<int32_t>(LogType::Error));
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "net/Vantorel.UDP/MessageHandler.h"
#include "net/Vantorel.UDP/PingHandler.h"
#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::UDP {

class NetManager {
public:
    static constexpr int32_t MaxUdpHeaderSize = 68;
    static constexpr std::array<int32_t, 7> PossibleMtu = {508, 1164, 1392, 1404, 1424, 1432, 8096};

    // Milliseconds since the UDP library was first used; never reset. Every packet and ping
    // time is read from it.
    static double ElapsedMilliseconds();

    using SendUnreliableDelegate = std::function<void(const uint8_t* packet, int32_t length)>;

    NetManager(std::unique_ptr<::Vantorel::UDP::PingHandler> pingHandler,
               std::unique_ptr<::Vantorel::UDP::MessageHandler> messageHandler,
               SendUnreliableDelegate sendUnreliableDelegate, int32_t mtu, int32_t logLevel);

    // A new array: 04 followed by all of data.
    static std::vector<uint8_t> CreateUnreliablePacket(std::span<const uint8_t> data);
    void SendUnreliablePacket(const uint8_t* data, int32_t offset, int32_t length);
    // The length - 1 bytes after the type byte of the datagram at buffer + offset.
    std::span<const uint8_t> GetUnreliablePacketPayload(const uint8_t* buffer, int32_t offset,
                                                        int32_t length);

    void Reset();

    int32_t Mtu;
    UDPLogger Logger;
    // Destroyed in reverse order: the message handler (which reads the ping handler) goes first.
    std::unique_ptr<::Vantorel::UDP::PingHandler> PingHandler;
    std::unique_ptr<::Vantorel::UDP::MessageHandler> MessageHandler;

private:
    SendUnreliableDelegate _sendUnreliableDelegate;
    std::mutex _unreliableLock;  // the reused buffer may be sent from several threads
    std::vector<uint8_t> _unreliablePacket;
};

}  // namespace Vantorel::UDP
