// HandlerList: the subscriber list behind game events and notices. Changes build a new list and
// replace the old one as a whole; raising works on the snapshot it took, so a handler may
// subscribe or unsubscribe (from any thread) while a notification is delivered, and that change
// counts from the next one. The lock guards only the pointer swap and the copy made for a change.
//
// (std::atomic<std::shared_ptr> of the standard library shipped with Debian 12 unlocks its load
// with a relaxed store, which ThreadSanitizer rightly reports as a race; hence the small lock.)
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace Wispmarsh {

template <class T>
class HandlerList {
public:
    using List = std::vector<T>;

    HandlerList() = default;
    // A copy starts empty: subscriptions belong to the original.
    HandlerList(const HandlerList&) {}
    HandlerList& operator=(const HandlerList&) { return *this; }

    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _list;
    }
    // Calls change(list) on a copy and installs it; an emptied list becomes null.
    template <class F>
    void Change(F&& change) {
        std::lock_guard<std::mutex> guard(_lock);
        auto next = _list ? std::make_shared<List>(*_list) : std::make_shared<List>();
        change(*next);
        _list = next->empty() ? nullptr : std::shared_ptr<const List>(std::move(next));
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(_lock);
        _list = nullptr;
    }
    std::size_t Count() const {
        auto list = Snapshot();
        return list ? list->size() : 0;
    }

private:
    mutable std::mutex _lock;
    std::shared_ptr<const List> _list;
};

// Removes the most recent entry that is the same handler as `handler`.
template <class T>
void RemoveLastSameHandler(std::vector<T>& list, const T& handler) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->SameHandler(handler)) {
            list.erase(std::next(it).base());
            return;
        }
}

}  // namespace Wispmarsh
