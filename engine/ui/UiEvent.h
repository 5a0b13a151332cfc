// UiEvent: a widget's notice (a click, a new value) with listeners from content and from code.
//
// In content a notice is one binding or a list of them; each calls a named operation of a
// component on a node (see TypeRegistry operations):
//   "onClick": {"target": "UI/MainMenu_UI", "operation": "OnPlayClick"}
//   "onClick": [{"target": "./", "component": "AudioSource", "operation": "Play"},
//               {"target": "Scene", "operation": "CallMainMenu", "argument": false}]
// "target" is a node path (as any node reference; omitted: the widget's own node), "component"
// optionally names the component type (otherwise the first component whose type has the
// operation), "argument" is an optional bool, integer, number or text. Without an argument, a
// notice that carries a value (a slider's value, a field's text) passes that value on.
//
// From code: auto id = button->onClick.AddListener([] { ... }); button->onClick.RemoveListener(id);
// Bindings run first, then listeners, in the order they were added. A listener may add or remove
// listeners while the notice runs; the change applies from the next notice.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

struct UiBinding {
    Handle<Node> target;
    std::string component;
    std::string operation;
    OpArg argument;  // monostate: none given

    // Calls the operation; false (with a warning) if the node is gone or has no such operation.
    bool Invoke(const OpArg& value) const;
};

namespace detail {
template <class A>
OpArg ToOpArg(const A& a) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, int> || std::is_same_v<D, float> ||
                  std::is_same_v<D, std::string>)
        return OpArg(a);
    else if constexpr (std::is_convertible_v<D, std::string>)
        return OpArg(std::string(a));
    else
        return OpArg();  // values operations cannot take (vectors) are not passed on
}
void ReportListenerFailure(const char* what);
}  // namespace detail

template <class... A>
class UiEvent {
public:
    using Listener = std::function<void(A...)>;

    std::vector<UiBinding> bindings;

    std::uint64_t AddListener(Listener listener) {
        _listeners.push_back({++_nextId, std::move(listener)});
        return _nextId;
    }
    void RemoveListener(std::uint64_t id) {
        std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
    }
    void RemoveAllListeners() { _listeners.clear(); }
    std::size_t ListenerCount() const { return _listeners.size(); }

    void Invoke(A... args) const {
        OpArg value;
        if constexpr (sizeof...(A) == 1) value = (detail::ToOpArg(args), ...);
        for (const UiBinding& b : std::vector<UiBinding>(bindings)) b.Invoke(value);
        auto listeners = _listeners;  // listeners may change the list while it runs
        for (const auto& [id, fn] : listeners) {
            try {
                fn(args...);
            } catch (const std::exception& e) {
                detail::ReportListenerFailure(e.what());
            } catch (...) {
                detail::ReportListenerFailure("unknown error");
            }
        }
    }

    // Copies of a widget keep the bindings but not the code listeners of the original.
    UiEvent() = default;
    UiEvent(const UiEvent& o) : bindings(o.bindings) {}
    UiEvent& operator=(const UiEvent& o) {
        bindings = o.bindings;
        return *this;
    }

private:
    std::vector<std::pair<std::uint64_t, Listener>> _listeners;
    std::uint64_t _nextId = 0;
};

namespace detail {
void LoadBindings(std::vector<UiBinding>& out, const Json& j, LoadContext& ctx);
}

template <class... A>
struct FieldTraits<UiEvent<A...>> {
    static void Load(UiEvent<A...>& v, const Json& j, LoadContext& ctx) {
        detail::LoadBindings(v.bindings, j, ctx);
    }
    static constexpr bool kReference = true;
    static constexpr int kFloats = 0;
    static void Remap(UiEvent<A...>& v, const CloneMap& map) {
        for (auto& b : v.bindings) map.Remap(b.target);
    }
};

}  // namespace Engine
