// AppLifecycle: the quit request and the application's pause and focus notices.
//
// The frame loop reads QuitRequested() once per frame and ends the run when it is set; anything may
// set it, from any thread. Notify() is called by the platform layer (window minimised, focus lost;
// on a desktop nothing pauses the game by itself) and by the frame loop with Quit as it ends.
// A repeated notice (Pause while paused, a second Quit) is dropped, so listeners see real changes only.
// Listeners run on the thread that called Notify, over a snapshot of the list: one added or removed
// while a notice is delivered takes effect from the next notice.
//
//   auto id = Engine::Platform::Lifecycle().AddListener([](Engine::AppEvent e) { ... });
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

enum class AppEvent { Pause, Resume, FocusLost, FocusGained, Quit };

class AppLifecycle {
public:
    using Listener = std::function<void(AppEvent)>;

    void RequestQuit() { _quitRequested.store(true); }
    bool QuitRequested() const { return _quitRequested.load(); }
    void ClearQuitRequest() { _quitRequested.store(false); }

    bool Paused() const { return _paused.load(); }
    bool Focused() const { return _focused.load(); }

    std::uint64_t AddListener(Listener listener);
    void RemoveListener(std::uint64_t id);
    void Notify(AppEvent event);

private:
    struct Entry {
        std::uint64_t id;
        Listener fn;
    };
    std::atomic<bool> _quitRequested{false};
    std::atomic<bool> _paused{false};
    std::atomic<bool> _focused{true};
    std::atomic<bool> _quitNotified{false};
    std::mutex _lock;
    std::shared_ptr<const std::vector<Entry>> _listeners = std::make_shared<std::vector<Entry>>();
    std::uint64_t _nextId = 1;
};

}  // namespace Engine
