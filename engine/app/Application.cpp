/*
 * Runs a scene frame by frame. The constructor applies the content root and log setting and makes
 * the scene current; Run then loads the boot scene and repeats Frame until a quit request, a
 * signal or a limit ends the loop. Frame calls the platform hooks and the scheduled press before
 * the scene, so their input is in place when the scene runs, and the end hooks after it.
 */
#include "engine/app/Application.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace Engine {
namespace {

Application* g_app = nullptr;
// The handler does no more than set this flag; the loop tests it between frames, so the frame in
// progress and the stop hooks still complete.
std::atomic<bool> g_signalled{false};

void OnSignal(int) {
    g_signalled = true;
}

}  // namespace

Application::Application(AppOptions options) : _options(std::move(options)) {
    g_app = this;
    if (!_options.content.empty()) Content::SetRoot(_options.content);
    Log::SetInfoEnabled(!_options.quiet);
    Scene::SetCurrent(&_scene);
}

Application::~Application() {
    // Cleared while the scene is still current and Current() still answers, so components being
    // torn down can reach both.
    _scene.Clear();
    if (Scene::Current() == &_scene) Scene::SetCurrent(nullptr);
    if (g_app == this) g_app = nullptr;
}

Application* Application::Current() {
    return g_app;
}

void Application::Frame() {
    for (auto& hook : _platformHooks) hook();
    if (_options.pressEvery > 0) PressOnSchedule();
    float dt = _options.frameTime;
    if (_measured) {
        auto now = std::chrono::steady_clock::now();
        // The first measured frame has no predecessor, so it assumes one target frame, 1/60 s at
        // the default rate.
        dt = _lastFrame == std::chrono::steady_clock::time_point{}
                 ? 1.0f / static_cast<float>(_targetFrameRate)
                 : std::chrono::duration<float>(now - _lastFrame).count();
        _lastFrame = now;
    }
    _scene.RunFrame(dt);
    for (auto& hook : _endHooks) hook();
    ++_frames;
}

void Application::PressOnSchedule() {
    // Headless runs have no event pump that would start the input frame.
    if (_platformHooks.empty()) Input::BeginFrame();
    // A press is held for one frame, like a quick tap.
    if (_pressHeld) {
        Input::InjectMouseButton(0, false);
        _pressHeld = false;
        return;
    }
    if (Time::GameTime() < _nextPress) return;
    // Counted from the actual press, not the planned one: with an interval of 2, a press at 2.01
    // puts the next at 4.01.
    _nextPress = Time::GameTime() + _options.pressEvery;
    Input::InjectMouseMove({_options.pressX * static_cast<float>(Screen::Width()),
                            _options.pressY * static_cast<float>(Screen::Height())});
    Input::InjectMouseButton(0, true);
    _pressHeld = true;
}

int Application::Run() {
    if (!Content::LoadScene(_scene, _options.scene)) {
        Log::Error("The boot scene \"" + _options.scene + "\" could not be loaded from " +
                   Content::Root().string() + "; pass --content with the game's content folder");
        return 1;
    }
    auto previousInt = std::signal(SIGINT, OnSignal);
    auto previousTerm = std::signal(SIGTERM, OnSignal);

    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (!_quit && !g_signalled) {
        // Tested before the frame, so a limit of 0 runs none and a limit of 3 runs frames 0, 1 and
        // 2.
        if (_options.frames && _frames >= *_options.frames) break;
        if (_options.seconds && Time::RealTime() >= *_options.seconds) break;
        Frame();
        if (!_options.fast && !_pacedByDisplay) {
            // Paced at the target frame rate: a headless demo runs like the game would.
            next += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / _targetFrameRate));
            // A late frame moves the deadline to now; otherwise the loop would rush through frames
            // without sleeping to catch up.
            auto now = Clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else
                next = now;
        }
    }
    for (auto& hook : _stopHooks) hook();
    Log::Info("Stopped after " + std::to_string(_frames) + " frames (" + std::to_string(Time::RealTime()) +
              " s real, " + std::to_string(Time::GameTime()) + " s game time)");
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    g_signalled = false;
    return 0;
}

}  // namespace Engine
