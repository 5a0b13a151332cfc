// A message handler whose delegates record every datagram, for byte-level tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/Vantorel.UDP/MessageHandler.h"
#include "net/Vantorel.UDP/PingHandler.h"
#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::UDP::Test {

using Bytes = std::vector<uint8_t>;

// Drives a MessageHandler without a socket: its delegates store copies of outgoing datagrams under
// one lock, while Receive and Next return what the handler delivers. Ack and Fragment build
// incoming datagrams with chosen header fields, so a test can lose, repeat or reorder them, and
// Pattern fills payloads. LogCapture collects the log lines written in the meantime.
inline Bytes Pattern(size_t length, uint8_t seed = 1) {
    Bytes bytes(length);
    // 31 * 256 is a multiple of 256, so without i >> 8 the bytes would repeat every 256; with it
    // and seed 1, byte 0 is 1 and byte 256 is 2.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return bytes;
}

struct Rig {
    explicit Rig(int32_t mtu = 508, LogType logLevel = LogType::Error, OutboundGroup* group = nullptr) {
        handler = std::make_unique<MessageHandler>(
            200, 100, 8000,
            [this](const ReliablePacket& p) {
                // Called before the lock is taken, so the hook may itself use Reliable() or
                // Acks(), which lock the same non-recursive mutex.
                if (onSend) onSend();
                std::lock_guard guard(lock);
                if (failSends) throw std::runtime_error("socket gone");
                // Copies dataLength bytes, not the whole of data.
                reliable.emplace_back(p.data.begin(), p.data.begin() + p.dataLength);
            },
            [this](const uint8_t* packet, int32_t length) {
                std::lock_guard guard(lock);
                acks.emplace_back(packet, packet + length);
            },
            100, 6, [this] { ++timeouts; }, &ping, group);
        handler->Init(UDPLogger(logLevel), mtu);
    }
    // The handler goes first because its delegates use the lock, the vectors and ping.
    ~Rig() { handler.reset(); }

    std::vector<Bytes> Reliable() {
        std::lock_guard guard(lock);
        return reliable;
    }
    std::vector<Bytes> Acks() {
        std::lock_guard guard(lock);
        return acks;
    }
    void ClearRecorded() {
        std::lock_guard guard(lock);
        reliable.clear();
        acks.clear();
    }
    // Feeds one datagram to this handler's receive side.
    std::optional<Bytes> Receive(const Bytes& datagram) {
        auto message = handler->AddToBuffer(datagram.data(), 0, static_cast<int32_t>(datagram.size()));
        if (!message) return std::nullopt;
        return Bytes(message->begin(), message->end());
    }
    // Takes messages that were completed earlier but had to wait for their turn; nullopt means
    // none is ready.
    std::optional<Bytes> Next() {
        auto message = handler->GetNextPacket();
        if (!message) return std::nullopt;
        return Bytes(message->begin(), message->end());
    }

    PingHandler ping{500, 3};
    // Runs in the send delegate before the datagram is recorded; set it before the first send.
    std::function<void()> onSend;
    std::mutex lock;
    bool failSends = false;
    std::vector<Bytes> reliable;
    std::vector<Bytes> acks;
    std::atomic<int> timeouts{0};
    std::unique_ptr<MessageHandler> handler;
};

// The index has two bytes in the header, so 65535 is the highest that survives; Ack(1, 1) is 3, 0,
// 0, 0, 1, 0, 1.
inline Bytes Ack(int32_t id, int32_t index) {
    return {3,           uint8_t(id >> 24),   uint8_t(id >> 16), uint8_t(id >> 8),
            uint8_t(id), uint8_t(index >> 8), uint8_t(index)};
}

// A reliable fragment datagram with the given header fields and payload.
inline Bytes Fragment(int32_t id, int32_t index, int32_t count, const Bytes& payload) {
    Bytes d(11 + payload.size());
    MessageHandler::AddControlData(id, index, count, static_cast<int32_t>(payload.size()), d.data());
    std::copy(payload.begin(), payload.end(), d.begin() + 11);
    return d;
}

// Collects every line of the process-wide UDP log event while alive.
struct LogCapture {
    LogCapture() {
        id = UDPLogger::AddLogListener([this](LogLevel level, const std::string& text) {
            std::lock_guard guard(lock);
            lines.push_back({level, text});
        });
    }
    // Removed before the members go, since the listener writes to them.
    ~LogCapture() { UDPLogger::RemoveLogListener(id); }
    bool Has(LogLevel level, const std::string& text) {
        std::lock_guard guard(lock);
        for (auto& [l, t] : lines)
            if (l == level && t == text) return true;
        return false;
    }
    // rfind from position 0 tests the start of the text alone.
    bool HasPrefix(LogLevel level, const std::string& prefix) {
        std::lock_guard guard(lock);
        for (auto& [l, t] : lines)
            if (l == level && t.rfind(prefix, 0) == 0) return true;
        return false;
    }
    int32_t id;
    std::mutex lock;
    std::vector<std::pair<LogLevel, std::string>> lines;
};

}  // namespace Vantorel::UDP::Test
