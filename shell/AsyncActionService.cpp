#include "shell/AsyncActionService.h"

namespace Wispmarsh {

// Function-local statics: the queue is usable from the first Add of any thread, even one that
// runs before main's static initialisers of other files.
std::recursive_mutex& AsyncActionService::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::deque<AsyncActionType>& AsyncActionService::Queue() {
    static std::deque<AsyncActionType> queue;
    return queue;
}

void AsyncActionService::Add(std::function<void()> action, bool waitNextFrame) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Queue().push_back(AsyncActionType{std::move(action), waitNextFrame});
}

void AsyncActionService::RunQueue() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& queue = Queue();
    while (!queue.empty()) {
        AsyncActionType entry = std::move(queue.front());
        queue.pop_front();
        if (entry.action) entry.action();  // a throw unlocks through the guard and leaves the rest queued
        if (entry.waitNextFrame) break;
    }
}

std::size_t AsyncActionService::Pending() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Queue().size();
}

void AsyncActionService::ClearQueue() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Queue().clear();
}

void AsyncActionService::Awake() {
    _singleton = this;
}

void AsyncActionService::OnDestroy() {
    if (_singleton == this) _singleton = nullptr;
}

}  // namespace Wispmarsh
