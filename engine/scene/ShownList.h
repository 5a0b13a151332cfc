// ShownList<T>: the components of one type that are shown right now, kept by the components
// themselves (added in OnShown, removed in OnHidden and OnDestroy), so the renderer finds what to
// draw without walking the whole tree. Main thread only; order is the order they were shown in.
#pragma once

#include <algorithm>
#include <vector>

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

    void OnShown() override { ShownList<Derived>::Add(static_cast<Derived*>(this)); }
    void OnHidden() override { ShownList<Derived>::Remove(static_cast<Derived*>(this)); }
    void OnDestroy() override { ShownList<Derived>::Remove(static_cast<Derived*>(this)); }
    ~Drawable() override { ShownList<Derived>::Remove(static_cast<Derived*>(this)); }

    void SetEnabled(bool value) { enabled = value; }
};

}  // namespace Engine
