// SharedSlot: one shared_ptr that several threads read and replace. Each call copies or swaps
// the pointer under a small lock; what it points to is the caller's business.
//
//   Engine::SharedSlot<Connection> current;
//   current.Store(std::make_shared<Connection>());     // any thread
//   if (auto c = current.Load()) c->Send(...);          // any other thread
//
// (std::atomic<std::shared_ptr> of the standard library shipped with Debian 12 unlocks its load
// with a relaxed store, which ThreadSanitizer rightly reports as a race with the next store.)
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace Engine {

template <class T>
class SharedSlot {
public:
    std::shared_ptr<T> Load() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _value;
    }
    void Store(std::shared_ptr<T> value) {
        // The old value is released after the lock: its destructor may do anything.
        Exchange(std::move(value));
    }
    std::shared_ptr<T> Exchange(std::shared_ptr<T> value) {
        std::lock_guard<std::mutex> guard(_lock);
        std::swap(_value, value);
        return value;
    }

private:
    mutable std::mutex _lock;
    std::shared_ptr<T> _value;
};

}  // namespace Engine
