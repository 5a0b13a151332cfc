// LogSummary: events that can come by the thousand a second (refused clients, failing accepts)
// without flooding the log. The first event of each kind in an interval is written at once;
// Flush, called once per interval, writes one line per kind that came again, with its count.
// Kinds are fixed texts chosen by the server (never an address a client chose), and at most
// MaxKinds are told apart, the rest counted under one line.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "server/ServerLog.h"

namespace Wispmarsh::Server {

class LogSummary {
public:
    static constexpr size_t MaxKinds = 64;

    explicit LogSummary(ServerLogLevel level) : _level(level) {}

    void Note(const std::string& kind);
    // Writes the repeats since the last flush, `seconds` being the interval; returns how many
    // lines it wrote.
    int Flush(double seconds);

private:
    ServerLogLevel _level;
    std::mutex _lock;
    std::map<std::string, int64_t> _repeats;  // kinds seen this interval: repeats after the first
};

}  // namespace Wispmarsh::Server
