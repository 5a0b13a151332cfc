// ShownList<T>: the components of one type that are shown right now, kept by the components
// themselves (added in OnShown, removed in OnHidden and OnDestroy), so the renderer finds what to
// draw without walking the whole tree. Main thread only; order is the order they were shown in.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {

template <class T>
class ShownList {
public:
    static std::vector<T*>& Items() {
        static std::vector<T*> items;
        return items;
    }
    static void Add(T* item) {
        Remove(item);
        Items().push_back(item);
    }
    static void Remove(T* item) {
        auto& v = Items();
        v.erase(std::remove(v.begin(), v.end(), item), v.end());
    }
};

// Base for drawn components: joins ShownList<Derived> while its node is shown in a scene.
template <class Derived>
class Drawable : public Behaviour<Derived> {
public:
    bool enabled = true;  // false keeps the component but draws nothing
    int layer = 0;        // render layer (0-31), matched against each camera's cullingMask

    void OnShown() override {
        _listed.item = static_cast<Derived*>(this);
        ShownList<Derived>::Add(_listed.item);
    }
    void OnHidden() override { Unlist(); }
    void OnDestroy() override { Unlist(); }
    // The derived part is gone by now: the pointer kept from OnShown is removed, never `this`
    // cast down to an object that no longer exists.
    ~Drawable() override { Unlist(); }

    void SetEnabled(bool value) { enabled = value; }

private:
    void Unlist() {
        if (_listed.item) {
            ShownList<Derived>::Remove(_listed.item);
            _listed.item = nullptr;
        }
    }
    // As listed, while shown. A copy (a cloned component) is not shown, whatever its original is.
    struct Listed {
        Derived* item = nullptr;
        Listed() = default;
        Listed(const Listed&) {}
        Listed& operator=(const Listed&) { return *this; }
    } _listed;
};

}  // namespace Engine
