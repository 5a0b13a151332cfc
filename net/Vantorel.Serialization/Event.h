// Event: a multicast callback list whose listeners may be added and removed from any thread.
// Each change builds a new list and swaps it in, so raising walks a stable snapshot and a
// listener may remove itself while being called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vantorel::Serialization {

// Published lists are const and replaced as a whole under _mutex, so a reader holding a snapshot
// needs no lock. _count mirrors the list size and lets Raise skip the mutex when nobody listens.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&& other) noexcept {
        std::lock_guard lock(other._mutex);
        _list = std::move(other._list);
        _count.store(other._count.exchange(0));
        // Tokens issued by the source stay valid here, and continuing its counter keeps new ones
        // from repeating them.
        _next = other._next;
    }
    Event& operator=(Event&& other) noexcept {
        if (this != &other) {
            // Takes both mutexes without deadlock even if two threads assign in opposite
            // directions. The self-check above keeps one mutex from being locked twice.
            std::scoped_lock lock(_mutex, other._mutex);
            _list = std::move(other._list);
            _count.store(other._count.exchange(0));
            _next = other._next;
        }
        return *this;
    }

    // Returns the token that removes this listener again.
    Token Add(Handler handler) {
        std::lock_guard lock(_mutex);
        // _list is null until the first Add.
        auto list = _list ? std::make_shared<List>(*_list) : std::make_shared<List>();
        const Token token = ++_next;
        list->emplace_back(token, std::move(handler));
        _count.store(list->size());
        _list = std::move(list);
        return token;
    }

    bool Remove(Token token) {
        std::lock_guard lock(_mutex);
        if (!_list) {
            return false;
        }
        auto list = std::make_shared<List>(*_list);
        const auto before = list->size();
        std::erase_if(*list, [token](const auto& entry) { return entry.first == token; });
        // An unknown token discards the copy and leaves the published list in place.
        if (list->size() == before) {
            return false;
        }
        _count.store(list->size());
        _list = std::move(list);
        return true;
    }

    bool Empty() const { return _count.load(std::memory_order_acquire) == 0; }

    void Raise(Args... args) const {
        if (Empty()) {
            return;
        }
        // The snapshot keeps its handlers alive, and no lock is held during the calls, so a
        // listener may call Add or Remove. One removed meanwhile may still be called this round;
        // one added waits for the next.
        const auto snapshot = Snapshot();
        for (const auto& entry : *snapshot) {
            // Arguments are passed as lvalues, so one listener cannot move them away from the
            // next. An exception ends the round.
            entry.second(args...);
        }
    }

    using List = std::vector<std::pair<Token, Handler>>;
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(_mutex);
        // A shared empty list spares callers a null check.
        if (!_list) {
            static const std::shared_ptr<const List> empty = std::make_shared<const List>();
            return empty;
        }
        return _list;
    }

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const List> _list;
    std::atomic<size_t> _count{0};
    Token _next = 0;
};

}  // namespace Vantorel::Serialization
