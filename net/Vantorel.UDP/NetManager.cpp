/*
 * Holds the shared clock and the path of unreliable datagrams for one connection. Outgoing data
 * gets one type byte in front and goes to the send delegate; incoming data loses that byte again.
 * The reliable path is left to the message handler, which the constructor sets up with the logger
 * and MTU. Either handler may be null here.
 */
#include "net/Vantorel.UDP/NetManager.h"

#include <chrono>
#include <cstring>

#include "net/Vantorel.UDP/Format.h"
#include "net/Vantorel.UDP/PacketType.h"

namespace Vantorel::UDP {

// The first call fixes the zero point and later calls measure from it. A steady clock keeps the
// differences right when the system time is changed.
double NetManager::ElapsedMilliseconds() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

NetManager::NetManager(std::unique_ptr<::Vantorel::UDP::PingHandler> pingHandler,
                       std::unique_ptr<::Vantorel::UDP::MessageHandler> messageHandler,
                       SendUnreliableDelegate sendUnreliableDelegate, int32_t mtu, int32_t logLevel)
    : Mtu(mtu),
      Logger(logLevel),
      PingHandler(std::move(pingHandler)),
      MessageHandler(std::move(messageHandler)),
      _sendUnreliableDelegate(std::move(sendUnreliableDelegate)) {
    if (PingHandler) PingHandler->Init(Logger);
    if (MessageHandler) MessageHandler->Init(Logger, mtu);
}

std::vector<uint8_t> NetManager::CreateUnreliablePacket(std::span<const uint8_t> data) {
    std::vector<uint8_t> packet(data.size() + 1);
    packet[0] = static_cast<uint8_t>(PacketType::UnreliablePacket);
    if (!data.empty()) std::memcpy(packet.data() + 1, data.data(), data.size());
    return packet;
}

// Zero length still sends the lone type byte. The lock is held during the delegate call, because
// the delegate reads the shared buffer; the delegate must therefore not call this method on the
// same manager.
void NetManager::SendUnreliablePacket(const uint8_t* data, int32_t offset, int32_t length) {
    if (length < 0) return;
    std::lock_guard guard(_unreliableLock);
    const auto needed = static_cast<size_t>(length) + 1;
    // The buffer only grows. After a 100-byte send it holds 101 bytes, and a following 5-byte send
    // passes on just the first 6.
    if (_unreliablePacket.size() < needed) _unreliablePacket.assign(needed, 0);
    _unreliablePacket[0] = static_cast<uint8_t>(PacketType::UnreliablePacket);
    if (length > 0) std::memcpy(_unreliablePacket.data() + 1, data + offset, static_cast<size_t>(length));
    if (Logger.WriteLog(LogType::Send | LogType::SendUnreliable))
        Logger.Log(LogLevel::Info, Detail::Cat("Sending unreliable packet ", length, " bytes"));
    _sendUnreliableDelegate(_unreliablePacket.data(), length + 1);
}

// The result is a view into the caller's buffer, not a copy. A datagram of only the type byte
// gives an empty span.
std::span<const uint8_t> NetManager::GetUnreliablePacketPayload(const uint8_t* buffer, int32_t offset,
                                                                int32_t length) {
    if (Logger.WriteLog(LogType::Receive | LogType::ReceiveUnreliable))
        Logger.Log(LogLevel::Info, Detail::Cat("Receiving unreliable packet ", length, " bytes"));
    if (length <= 1) return {};
    return {buffer + offset + 1, static_cast<size_t>(length - 1)};
}

void NetManager::Reset() {
    if (PingHandler) PingHandler->Reset();
    if (MessageHandler) {
        MessageHandler->ClearMessages();
        MessageHandler->SentPackets = 0;
        MessageHandler->LostPackets = 0;
    }
}

}  // namespace Vantorel::UDP
