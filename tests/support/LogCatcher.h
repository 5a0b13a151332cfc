// LogCatcher: collects the log lines written while it lives (warnings and errors, and information
// lines when asked) and keeps the console quiet, for tests that check what was logged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace TestSupport {

class LogCatcher {
public:
    explicit LogCatcher(bool includeInfo = false) : _includeInfo(includeInfo) {
        Engine::Log::SetConsoleEnabled(false);
        _id = Engine::Log::AddListener([this](const Engine::LogMessage& m) {
            if (m.type == Engine::LogType::Info && !_includeInfo) return;
            std::lock_guard<std::mutex> g(_lock);
            _lines.emplace_back(m.text);
        });
    }
    ~LogCatcher() {
        Engine::Log::RemoveListener(_id);
        Engine::Log::SetConsoleEnabled(true);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(_lock);
        return _lines;
    }
    bool Contains(const std::string& part) {
        auto lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::size_t Count(const std::string& part) {
        auto lines = Lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    void Clear() {
        std::lock_guard<std::mutex> g(_lock);
        _lines.clear();
    }

private:
    bool _includeInfo;
    std::uint64_t _id = 0;
    std::mutex _lock;
    std::vector<std::string> _lines;
};

}  // namespace TestSupport
