/*
 * Keeps a list of pings still waiting for a pong and turns each matched pong into a round-trip
 * sample, whose running average sets ResendDelay. CreatePingPacket records the id and send time,
 * ProcessPong looks the id up, and ProcessPing takes over the delay a peer announces, so both
 * directions write the same ResendDelay and the latest one wins. The lock covers the list, the
 * sums and the logger; ResendDelay and the packet counters are atomic, so they can be read without
 * it.
 */
#include "net/Vantorel.UDP/PingHandler.h"

#include <algorithm>
#include <limits>
#include <string>

#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketType.h"

namespace Vantorel::UDP {

PingHandler::PingHandler(int32_t resendDelay, int32_t rttResendFactor)
    : ResendDelay(resendDelay), _rttResendFactor(rttResendFactor), _defaultResendDelay(resendDelay) {
    _activePings.reserve(MaxActivePings + 1);
}

void PingHandler::Init(const UDPLogger& logger) {
    std::lock_guard guard(_lock);
    _logger = logger;
}

int32_t PingHandler::CreatePingPacket(uint8_t* buffer) {
    int32_t id = ++_lastId;
    buffer[0] = static_cast<uint8_t>(PacketType::Ping);
    Wire::PutBigEndian32(buffer + 1, id);
    Wire::PutBigEndian32(buffer + 5, ResendDelay.load());
    double now = NetManager::ElapsedMilliseconds();
    {
        std::lock_guard guard(_lock);
        // At 64 waiting pings the front entry counts as lost to make room, so the list stays
        // within the capacity reserved in the constructor.
        if (_activePings.size() >= MaxActivePings) {
            _activePings.erase(_activePings.begin());
            ++LostPackets;
        }
        _activePings.push_back({id, now});
    }
    ++SentPackets;
    return PingPacketSize;
}

int32_t PingHandler::ProcessPing(const uint8_t* buffer, int32_t offset) {
    int32_t id = Wire::GetBigEndian32(buffer + offset + 1);
    int32_t peerDelay = Wire::GetBigEndian32(buffer + offset + 5);
    std::lock_guard guard(_lock);
    ResendDelay = peerDelay;
    if (_logger.WriteLog(LogType::KeepAlive))
        _logger.Log(LogLevel::Info,
                    "Ping " + std::to_string(id) + " received / Resend delay: " + std::to_string(peerDelay));
    // The default is a floor here: with a default of 500, an announced 200 becomes 500 while 900
    // stays 900.
    if (ResendDelay < _defaultResendDelay) ResendDelay = _defaultResendDelay;
    return id;
}

int32_t PingHandler::CreatePongPacket(int32_t id, uint8_t* buffer) {
    buffer[0] = static_cast<uint8_t>(PacketType::Pong);
    Wire::PutBigEndian32(buffer + 1, id);
    return PongPacketSize;
}

// With pings 3, 4 and 5 waiting, a pong for 4 counts 3 as lost, samples 4 and leaves 5. A second
// pong for 4 finds no entry and adds no sample.
void PingHandler::ProcessPong(const uint8_t* buffer, int32_t offset) {
    int32_t id = Wire::GetBigEndian32(buffer + offset + 1);
    double now = NetManager::ElapsedMilliseconds();
    std::lock_guard guard(_lock);
    size_t i = 0;
    while (i < _activePings.size()) {
        // Copied, since the log line still needs the id after the erase.
        const PingData ping = _activePings[i];
        if (ping.id < id) {
            _activePings.erase(_activePings.begin() + static_cast<std::ptrdiff_t>(i));
            ++LostPackets;
            if (_logger.WriteLog(LogType::KeepAlive))
                _logger.Log(LogLevel::Warning,
                            "Ping " + std::to_string(ping.id) + " had no response, got removed");
            // The next entry has slid into position i, so i must not advance.
            continue;
        }
        if (ping.id == id) {
            double sample = now - ping.time;
            ++_rttCount;
            _rttSum += sample;
            // The average is cut to whole milliseconds before the factor applies: 42.7 ms with
            // factor 3 gives 126, not 128. The default delay is no floor here.
            double average = _rttSum / _rttCount;
            // A round trip under 1 ms truncates to a delay of 0, which would resend every fragment
            // still in flight on every timer run; 1 ms is the least delay.
            ResendDelay = std::max(1, static_cast<int32_t>(average) * _rttResendFactor);
            _activePings.erase(_activePings.begin() + static_cast<std::ptrdiff_t>(i));
            if (_logger.WriteLog(LogType::KeepAlive))
                _logger.Log(LogLevel::Info, "Pong received / Current RTT: " + FormatN0(sample) +
                                                " / RTT: " + FormatN0(average) +
                                                " / Resend delay: " + FormatN0(ResendDelay.load()));
            return;
        }
        ++i;  // larger ids stay
    }
}

void PingHandler::Reset() {
    std::lock_guard guard(_lock);
    _lastId = 0;
    SentPackets = 0;
    LostPackets = 0;
    _rttSum = 0;
    _rttCount = 0;
    ResendDelay = _defaultResendDelay;
    _activePings.clear();
}

double PingHandler::Rtt() const {
    std::lock_guard guard(_lock);
    if (_rttCount == 0) return std::numeric_limits<double>::quiet_NaN();
    return _rttSum / _rttCount;
}

int32_t PingHandler::ActivePingCount() const {
    std::lock_guard guard(_lock);
    return static_cast<int32_t>(_activePings.size());
}

}  // namespace Vantorel::UDP
