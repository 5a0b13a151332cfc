// ServerLog: the server's log lines on stderr, one line per call, below a chosen level.
// Secure ids and cipher texts are never passed here.
#pragma once

#include <atomic>
#include <string>

namespace Wispmarsh::Server {

enum class ServerLogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

class ServerLog {
public:
    static void SetLevel(ServerLogLevel level) { _level.store(level); }
    static ServerLogLevel Level() { return _level.load(); }
    static bool Enabled(ServerLogLevel level) { return level >= _level.load(); }
    static void Write(ServerLogLevel level, const std::string& text);
    static void Info(const std::string& text) { Write(ServerLogLevel::Info, text); }
    static void Warning(const std::string& text) { Write(ServerLogLevel::Warning, text); }
    static void Error(const std::string& text) { Write(ServerLogLevel::Error, text); }

private:
    static inline std::atomic<ServerLogLevel> _level{ServerLogLevel::Info};
};

}  // namespace Wispmarsh::Server
