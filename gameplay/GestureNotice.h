// GestureNotice: a multicast list of handlers that receive a frame's gesture lists - the taps, or
// the start positions, current positions, vectors and distances of drags and swipes.
//
//   touch->touchControlUtilTapAction.Subscribe(
//       TapDelegate::Of<&AccessoriesController::OnTap>(this, "AccessoriesController"));
//   void AccessoriesController::OnTap(const std::vector<glm::vec2>& taps) { ... }
//
// The lists belong to the raiser and are refilled every frame: read them during the call only.
// Subscriptions work like those of Notice (HandlerList.h): the list is replaced as a whole, a change
// made during delivery counts from the next raise, and a copied component starts without subscribers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <utility>
#include <vector>

#include "shell/HandlerList.h"

namespace Wispmarsh {

namespace detail {
// Identities of free callables: small numbers, never the address of a method tag.
inline std::atomic<std::uintptr_t> g_nextGestureCallable{1};
}  // namespace detail

// A handler: a method bound to its object, or a free callable with an identity of its own. Two
// delegates are the same handler (for unsubscribing) when target and method are the same.
template <class... Args>
struct GestureDelegate {
    std::function<void(Args...)> call;
    const void* target = nullptr;
    std::uintptr_t method = 0;
    std::string targetName;

    template <auto Method, class T>
    static GestureDelegate Of(T* object, std::string name) {
        GestureDelegate d;
        d.call = [object](Args... args) { (object->*Method)(std::forward<Args>(args)...); };
        d.target = object;
        d.method = reinterpret_cast<std::uintptr_t>(&kMethodTag<Method, T>);
        d.targetName = std::move(name);
        return d;
    }
    // Keep the returned delegate to unsubscribe it.
    static GestureDelegate FromCallable(std::function<void(Args...)> fn, std::string name) {
        GestureDelegate d;
        d.call = std::move(fn);
        d.method = detail::g_nextGestureCallable.fetch_add(1);
        d.targetName = std::move(name);
        return d;
    }

    bool SameHandler(const GestureDelegate& o) const { return target == o.target && method == o.method; }

private:
    template <auto Method, class T>
    static inline const char kMethodTag = 0;
};

template <class... Args>
class GestureNotice {
public:
    using Delegate = GestureDelegate<Args...>;

    void Subscribe(Delegate handler) {
        _handlers.Change([&](auto& list) { list.push_back(std::move(handler)); });
    }
    // Removes the most recent subscription of that handler, if any.
    void Unsubscribe(const Delegate& handler) {
        _handlers.Change([&](auto& list) { RemoveLastSameHandler(list, handler); });
    }
    // Calls every handler in subscription order; a throwing handler stops the rest and the
    // exception reaches the caller.
    void Invoke(Args... args) const {
        if (auto list = _handlers.Snapshot())
            for (const auto& d : *list)
                if (d.call) d.call(args...);
    }
    std::size_t Count() const { return _handlers.Count(); }

private:
    HandlerList<Delegate> _handlers;
};

using PositionList = std::vector<glm::vec2>;
using DistanceList = std::vector<float>;

// This frame's taps: where each began.
using TapNotice = GestureNotice<const PositionList&>;
using TapDelegate = TapNotice::Delegate;

// This frame's drags or swipes; entry k of every list belongs to gesture k:
// start positions, current (or end) positions, vectors (current - start), distances (their lengths).
using GestureListsNotice =
    GestureNotice<const PositionList&, const PositionList&, const PositionList&, const DistanceList&>;
using GestureListsDelegate = GestureListsNotice::Delegate;

}  // namespace Wispmarsh
