/*
 * Counts repeats per kind in a locked map that Flush takes away whole, which starts the next
 * interval.
 */
#include "server/LogSummary.h"

#include <cstdio>

namespace Wispmarsh::Server {

void LogSummary::Note(const std::string& kind) {
    {
        std::lock_guard lock(_lock);
        auto it = _repeats.find(kind);
        if (it == _repeats.end() && _repeats.size() >= MaxKinds) {
            // Kinds beyond the 64th share this entry; it starts at zero and is counted below, so
            // even its first event waits for Flush.
            it = _repeats.try_emplace("other events").first;
        }
        if (it != _repeats.end()) {
            ++it->second;
            return;
        }
        _repeats.emplace(kind, 0);
    }
    // Outside the lock, so a slow write holds up no other caller.
    ServerLog::Write(_level, kind);
}

int LogSummary::Flush(double seconds) {
    std::map<std::string, int64_t> repeats;
    {
        std::lock_guard lock(_lock);
        repeats.swap(_repeats);
    }
    int lines = 0;
    char interval[32];
    std::snprintf(interval, sizeof interval, "%.0f", seconds);
    for (const auto& [kind, count] : repeats) {
        if (count > 0) {
            ServerLog::Write(_level,
                             kind + " (" + std::to_string(count) + " more in the last " + interval + " s)");
            ++lines;
        }
    }
    return lines;
}

}  // namespace Wispmarsh::Server
