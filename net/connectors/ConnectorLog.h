// ConnectorLog: where the connectors' log lines go. The host (game, server, tools) installs one
// sink with the three levels; without a sink, warnings and errors go to stderr and information
// lines are dropped.
#pragma once

#include <functional>
#include <string>

#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::Wispmarsh::Connectors {

using LogLevel = Vantorel::UDP::LogLevel;

class ConnectorLog {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    // Replaces the sink for the whole process; an empty sink restores the default.
    static void SetSink(Sink sink);

    static void Info(const std::string& text) { Write(LogLevel::Info, text); }
    static void Warning(const std::string& text) { Write(LogLevel::Warning, text); }
    static void Error(const std::string& text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, const std::string& text);
};

}  // namespace Vantorel::Wispmarsh::Connectors
