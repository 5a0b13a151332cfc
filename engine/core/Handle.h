// Handle<T>: a weak reference to a node or component that reports when its target is gone.
//
// Nodes and components are owned by the tree; everything else keeps a Handle. After the target has
// been destroyed (at frame end), Get() returns nullptr and IsDestroyed() is true.
#pragma once

#include <memory>

namespace Engine {

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const std::shared_ptr<T>& target) : _target(target), _wasSet(target != nullptr) {}
    template <class U>
    Handle(const Handle<U>& other) : _target(other.Weak()), _wasSet(other.WasSet()) {}

    T* Get() const {
        // The tree is the only strong owner and lives on the main thread, so the raw pointer stays
        // valid until the next frame-end destruction.
        return _target.lock().get();
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return !_target.expired(); }
    bool IsDestroyed() const { return _wasSet && _target.expired(); }
    bool WasSet() const { return _wasSet; }
    const std::weak_ptr<T>& Weak() const { return _target; }
    std::shared_ptr<T> Lock() const { return _target.lock(); }

    bool operator==(const Handle& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    std::weak_ptr<T> _target;
    bool _wasSet = false;
};

}  // namespace Engine
