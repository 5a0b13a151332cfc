/*
 * Sends log lines to stderr, to an optional file and to registered listeners. Write drops unwanted
 * info lines, prints under writeLock, then takes a snapshot of the listener list and calls it with
 * no lock held. AddListener and RemoveListener build a new list and swap it in, so a list that a
 * writer is walking never changes.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {
namespace {

struct ListenerEntry {
    std::uint64_t id;
    Log::Listener fn;
};
using ListenerList = std::vector<ListenerEntry>;

struct LogState {
    std::atomic<bool> infoEnabled{true};
    std::atomic<bool> consoleEnabled{true};
    std::mutex writeLock;  // keeps lines whole on stderr and in the file
    std::FILE* file = nullptr;
    // Listeners are replaced as a whole list, so writers never hold a lock while calling them.
    std::mutex listenersLock;
    // Starts as an empty list, not null, so Write and AddListener can dereference it unchecked.
    std::shared_ptr<const ListenerList> listeners = std::make_shared<ListenerList>();
    std::uint64_t nextId = 1;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: threads may log during exit
    return *state;
}

const char* Prefix(LogType type) {
    switch (type) {
        case LogType::Info:
            return "info";
        case LogType::Warning:
            return "warning";
        case LogType::Error:
            return "error";
    }
    return "?";
}

}  // namespace

void Log::Info(std::string_view text) {
    Write(LogType::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogType::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogType::Error, text);
}

void Log::Write(LogType type, std::string_view text) {
    LogState& s = State();
    // Turning info off silences it for the file and listeners too; warnings and errors still pass.
    if (type == LogType::Info && !s.infoEnabled.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard<std::mutex> guard(s.writeLock);
        if (s.consoleEnabled.load(std::memory_order_relaxed)) {
            std::fprintf(stderr, "[%s] %.*s\n", Prefix(type), static_cast<int>(text.size()), text.data());
        }
        if (s.file) {
            std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
            std::tm utc{};
            gmtime_r(&now, &utc);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
            std::fprintf(s.file, "%s [%s] %.*s\n", stamp, Prefix(type), static_cast<int>(text.size()),
                         text.data());
            // Pushes the line out of the stdio buffer, so it is not lost if the process crashes
            // next.
            std::fflush(s.file);
        }
    }
    // The copied pointer keeps this list alive while it is called. A listener may add or remove
    // listeners here without a deadlock; the change counts from the next message, so one just
    // removed can still get this one.
    std::shared_ptr<const ListenerList> listeners;
    {
        std::lock_guard<std::mutex> guard(s.listenersLock);
        listeners = s.listeners;
    }
    LogMessage message{type, text, {}};
    for (const ListenerEntry& entry : *listeners) entry.fn(message);
}

void Log::SetInfoEnabled(bool enabled) {
    State().infoEnabled = enabled;
}
bool Log::InfoEnabled() {
    return State().infoEnabled;
}
void Log::SetConsoleEnabled(bool enabled) {
    State().consoleEnabled = enabled;
}

// The old file is closed first, so a failed open returns false and leaves no file logging; an
// empty path turns it off and returns true. Existing content is appended to.
bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.writeLock);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty()) return true;
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

std::uint64_t Log::AddListener(Listener listener) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.listenersLock);
    auto next = std::make_shared<ListenerList>(*s.listeners);
    std::uint64_t id = s.nextId++;
    next->push_back({id, std::move(listener)});
    s.listeners = std::move(next);
    return id;
}

void Log::RemoveListener(std::uint64_t id) {
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.listenersLock);
    auto next = std::make_shared<ListenerList>();
    // With ids 1, 2 and 3, removing 2 leaves 1 and 3; an unknown id changes nothing.
    for (const ListenerEntry& e : *s.listeners)
        if (e.id != id) next->push_back(e);
    s.listeners = std::move(next);
}

}  // namespace Engine
