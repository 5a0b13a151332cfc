// Log: the engine's three-level log (information, warning, error).
//
// Every line goes to stderr and, once a file is set, to that file. Listeners receive every message
// on the thread that wrote it (the "threaded" callback): keep them short and thread-safe.
// Information lines can be switched off as a whole; warnings and errors are always written.
//
//   Engine::Log::Info("Loaded scene " + path);
//   auto id = Engine::Log::AddListener([](const Engine::LogMessage& m) { ... });
//   Engine::Log::RemoveListener(id);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogType { Info, Warning, Error };

struct LogMessage {
    LogType type;
    std::string_view text;
    std::string_view stackTrace;  // empty where the platform offers none
};

class Log {
public:
    using Listener = std::function<void(const LogMessage&)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogType type, std::string_view text);

    static void SetInfoEnabled(bool enabled);
    static bool InfoEnabled();
    // Writing to stderr can be turned off (tests that provoke many warnings keep their output short).
    static void SetConsoleEnabled(bool enabled);
    // Appends every line to this file as well; an empty path closes it. Returns false if it cannot open.
    static bool SetFile(const std::string& path);

    static std::uint64_t AddListener(Listener listener);
    static void RemoveListener(std::uint64_t id);
};

}  // namespace Engine
