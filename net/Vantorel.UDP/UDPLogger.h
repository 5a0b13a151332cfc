// UDPLogger: category filter for the UDP library's log lines, forwarding them to one
// process-wide event. Callers test WriteLog(category) before building a line, so disabled
// categories cost one AND.
//
//   auto id = UDPLogger::AddLogListener([](LogLevel level, const std::string& text) { ... });
//   UDPLogger logger(LogType::Send | LogType::Error);
//   if (logger.WriteLog(LogType::Send)) logger.Log(LogLevel::Info, "...");
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Vantorel::UDP {

enum class LogType : int32_t {
    None = 0,
    Connection = 1,
    KeepAlive = 2,
    Receive = 4,
    ReceiveUnreliable = 8,
    ReceiveReliable = 16,
    ReceiveAck = 32,
    Send = 64,
    SendUnreliable = 128,
    SendReliable = 256,
    SendAck = 512,
    ResendReliable = 1024,
    TransmissionTimeout = 2048,
    Error = 4096,
    Close = 8192,
    DetailedLog = 16384,
    All = 32767,
};

constexpr LogType operator|(LogType a, LogType b) {
    return static_cast<LogType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

enum class LogLevel : int32_t { Info = 0, Warning = 1, Error = 2 };

class UDPLogger {
public:
    using Listener = std::function<void(LogLevel, const std::string&)>;

    explicit UDPLogger(int32_t logLevel = 0) : _logLevel(logLevel) {}
    explicit UDPLogger(LogType logLevel) : _logLevel(static_cast<int32_t>(logLevel)) {}

    // True when any bit of logType is enabled.
    bool WriteLog(LogType logType) const { return (_logLevel & static_cast<int32_t>(logType)) > 0; }
    int32_t LogLevelBits() const { return _logLevel; }

    // Passes the line to every listener; no filtering here.
    void Log(LogLevel logLevel, const std::string& message) const;

    // The process-wide LogEvent. Adding and removing swap the listener list atomically, so a
    // listener may be added or removed from any thread, including from inside a listener.
    static int32_t AddLogListener(Listener listener);
    static void RemoveLogListener(int32_t listenerId);
    static size_t ListenerCount();

private:
    int32_t _logLevel;
};

// "{0:n0}": the number rounded to an integer with thousands separators (1,234,568).
std::string FormatN0(double value);

}  // namespace Vantorel::UDP
