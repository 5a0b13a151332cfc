// FreshOnCopy<T>: engine state owned by a component that a copy must not share.
//
// Components are copied field by field when a template is instanced (Node::Clone); the physics
// components keep their simulation objects (Bullet bodies, shapes, constraints) in one of these,
// so a copy gets its own, built when it is first shown.
//
//   class RigidBody : public Behaviour<RigidBody> { ... FreshOnCopy<BodyState> _state; };
//
// T may be incomplete where the owner is declared: the deleter comes with the object (Make), so
// only the source that creates it needs T's definition.
#pragma once

#include <memory>
#include <utility>

namespace Engine {

template <class T>
class FreshOnCopy {
public:
    FreshOnCopy() = default;
    FreshOnCopy(const FreshOnCopy&) {}
    FreshOnCopy& operator=(const FreshOnCopy&) { return *this; }
    FreshOnCopy(FreshOnCopy&&) = default;
    FreshOnCopy& operator=(FreshOnCopy&&) = default;

    template <class... Args>
    T& Make(Args&&... args) {
        _ptr = Ptr(new T(std::forward<Args>(args)...), [](T* p) { delete p; });
        return *_ptr;
    }
    void Reset() { _ptr.reset(); }

    T* get() const { return _ptr.get(); }
    T* operator->() const { return _ptr.get(); }
    T& operator*() const { return *_ptr; }
    explicit operator bool() const { return _ptr != nullptr; }

private:
    using Ptr = std::unique_ptr<T, void (*)(T*)>;
    Ptr _ptr{nullptr, nullptr};
};

}  // namespace Engine
