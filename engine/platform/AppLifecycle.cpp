/*
 * Swaps in a new listener vector under the lock for each add or remove, while Notify turns a real
 * flag change into calls over the vector current at that moment.
 */
#include "engine/platform/AppLifecycle.h"

namespace Engine {

std::uint64_t AppLifecycle::AddListener(Listener listener) {
    std::lock_guard<std::mutex> guard(_lock);
    // Copied, not edited in place: a Notify may still be walking the old vector.
    auto next = std::make_shared<std::vector<Entry>>(*_listeners);
    std::uint64_t id = _nextId++;
    next->push_back({id, std::move(listener)});
    _listeners = std::move(next);
    return id;
}

void AppLifecycle::RemoveListener(std::uint64_t id) {
    std::lock_guard<std::mutex> guard(_lock);
    auto next = std::make_shared<std::vector<Entry>>(*_listeners);
    std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
    _listeners = std::move(next);
}

void AppLifecycle::Notify(AppEvent event) {
    bool changed = false;
    switch (event) {
        case AppEvent::Pause:
            // exchange returns the old value, so of two simultaneous Pauses only one sees false
            // and notifies.
            changed = !_paused.exchange(true);
            break;
        case AppEvent::Resume:
            changed = _paused.exchange(false);
            break;
        case AppEvent::FocusLost:
            changed = _focused.exchange(false);
            break;
        case AppEvent::FocusGained:
            changed = !_focused.exchange(true);
            break;
        case AppEvent::Quit:
            // Never set back, so Quit goes out at most once per object.
            changed = !_quitNotified.exchange(true);
            break;
    }
    if (!changed) return;
    std::shared_ptr<const std::vector<Entry>> listeners;
    {
        std::lock_guard<std::mutex> guard(_lock);
        listeners = _listeners;
    }
    // The lock is released by now, so a listener can add or remove listeners without deadlock.
    for (const Entry& entry : *listeners) entry.fn(event);
}

}  // namespace Engine
