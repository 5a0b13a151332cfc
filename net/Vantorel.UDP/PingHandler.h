// PingHandler: measures the round trip with ping/pong datagrams and derives the resend delay
// the message handler waits before resending a fragment (RTT average x factor, and never
// below the default when a peer announces its own delay).
//
//   Ping: 01, ping id (4, big-endian), sender's resend delay ms (4)    Pong: 02, ping id (4)
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::UDP {

struct PingData {
    int32_t id;
    double time;  // shared clock, ms, when sent
};

class PingHandler {
public:
    static constexpr int32_t PingPacketSize = 9;
    static constexpr int32_t PongPacketSize = 5;
    // Unanswered pings kept; older ones are given up as lost, so a silent peer cannot grow
    // the list without bound.
    static constexpr size_t MaxActivePings = 64;

    PingHandler(int32_t resendDelay, int32_t rttResendFactor);

    void Init(const UDPLogger& logger);

    // Writes a ping at buffer[0..8] (the caller provides at least 9 bytes); returns 9.
    int32_t CreatePingPacket(uint8_t* buffer);
    // Reads a ping at buffer[offset..offset+8]; returns its id.
    int32_t ProcessPing(const uint8_t* buffer, int32_t offset);
    // Writes a pong at buffer[0..4]; returns 5.
    static int32_t CreatePongPacket(int32_t id, uint8_t* buffer);
    void ProcessPong(const uint8_t* buffer, int32_t offset);
    void Reset();

    // Average RTT in ms; not a number before the first sample.
    double Rtt() const;
    int32_t ActivePingCount() const;

    std::atomic<int32_t> ResendDelay;
    std::atomic<int32_t> SentPackets{0};
    std::atomic<int32_t> LostPackets{0};

private:
    mutable std::mutex _lock;  // active pings, RTT sums, logger
    std::atomic<int32_t> _lastId{0};
    std::vector<PingData> _activePings;
    int32_t _rttResendFactor;
    double _rttSum = 0;
    int32_t _rttCount = 0;
    int32_t _defaultResendDelay;
    UDPLogger _logger;
};

}  // namespace Vantorel::UDP
