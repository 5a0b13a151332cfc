// Application: the frame loop. Loads the boot scene and runs frames until asked to stop
// (Quit(), SIGINT/SIGTERM, --frames, --seconds).
//
// Headless runs advance the clocks by a fixed frame time (1/60 s unless told otherwise) and are
// paced at the target frame rate unless --fast; a windowed backend plugs in through hooks.
//
//   Engine::Application app(options);
//   app.OnEndOfFrame([] { Engine::Platform::Preferences().Flush(); });
//   return app.Run();
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/app/Options.h"
#include "engine/core/Scene.h"

namespace Engine {

class Application {
public:
    explicit Application(AppOptions options);
    ~Application();

    static Application* Current();

    // Loads the boot scene and runs the loop. Returns the process exit code.
    int Run();
    // Runs one frame (the loop's body), for tests.
    void Frame();

    void Quit() { _quit = true; }
    bool QuitRequested() const { return _quit; }

    void SetTargetFrameRate(int fps) { _targetFrameRate = fps > 0 ? fps : 60; }
    int TargetFrameRate() const { return _targetFrameRate; }
    void SetVSyncCount(int count) { _vsyncCount = count; }
    int VSyncCount() const { return _vsyncCount; }

    // Platform events are pumped at the start of each frame; end-of-frame hooks run after rendering.
    void OnPlatformEvents(std::function<void()> hook) { _platformHooks.push_back(std::move(hook)); }
    void OnEndOfFrame(std::function<void()> hook) { _endHooks.push_back(std::move(hook)); }

    // Windowed runs measure each frame's real duration instead of using the fixed headless frame.
    void SetMeasuredFrameTime(bool measured) { _measured = measured; }
    // When the display paces frames (vertical sync), the loop does not sleep on its own.
    void SetPacedByDisplay(bool paced) { _pacedByDisplay = paced; }
    // Runs after the last frame, while the scene still exists (e.g. a screenshot).
    void OnStop(std::function<void()> hook) { _stopHooks.push_back(std::move(hook)); }

    Scene& GetScene() { return _scene; }
    const AppOptions& Options() const { return _options; }
    std::uint64_t FramesRun() const { return _frames; }

private:
    void PressOnSchedule();

    AppOptions _options;
    Scene _scene;
    std::atomic<bool> _quit{false};
    int _targetFrameRate = 60;
    int _vsyncCount = 0;
    std::uint64_t _frames = 0;
    std::vector<std::function<void()>> _platformHooks;
    std::vector<std::function<void()>> _endHooks;
    std::vector<std::function<void()>> _stopHooks;
    bool _measured = false;
    bool _pacedByDisplay = false;
    std::chrono::steady_clock::time_point _lastFrame{};
    double _nextPress = 0;
    bool _pressHeld = false;
};

}  // namespace Engine
