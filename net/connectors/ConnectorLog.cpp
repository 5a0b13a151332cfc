/*
 * Hands each log line to the installed sink, or to stderr when there is none. The sink sits in a
 * shared pointer that a mutex guards, and writers copy the pointer before calling it.
 */
#include "net/connectors/ConnectorLog.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace Vantorel::Wispmarsh::Connectors {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const ConnectorLog::Sink>& SinkSlot() {
    static std::shared_ptr<const ConnectorLog::Sink> sink;
    return sink;
}

}  // namespace

void ConnectorLog::SetSink(Sink sink) {
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(SinkLock());
    SinkSlot() = std::move(next);
}

void ConnectorLog::Write(LogLevel level, const std::string& text) {
    std::shared_ptr<const Sink> sink;
    {
        // The lock covers only the copy. A sink may therefore log or call SetSink itself without
        // deadlock, and one replaced during a call lives until that call returns.
        std::lock_guard lock(SinkLock());
        sink = SinkSlot();
    }
    if (sink) {
        (*sink)(level, text);
        return;
    }
    if (level != LogLevel::Info) {
        std::fprintf(stderr, "%s %s\n", level == LogLevel::Warning ? "warning:" : "error:", text.c_str());
    }
}

}  // namespace Vantorel::Wispmarsh::Connectors
