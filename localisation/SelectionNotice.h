// SelectionNotice: a multicast list of handlers told which entry of a chooser list was pressed.
//
//   LanguageSelectorItemController::OnLanguageSelected.Subscribe(
//       LanguageSelectedDelegate::Of<&SettingsController::OnLanguageSelected>(this, "SettingsController"));
//   void SettingsController::OnLanguageSelected(LanguageSelectorItemController& item) { ... }
//
// Subscriptions work like those of the shell's notices (shell/HandlerList.h): the list is replaced
// as a whole, so a handler may unsubscribe - or close the list the entry belongs to - while it is
// being told, and the change counts from the next press.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/HandlerList.h"

namespace Wispmarsh {

namespace detail {
// Identities of free callables: small numbers, never the address of a method tag.
inline std::atomic<std::uintptr_t> g_nextSelectionCallable{1};
}  // namespace detail

// A handler: a method bound to its object, or a free callable with an identity of its own. Two
// delegates are the same handler (for unsubscribing) when target and method are the same.
template <class Item>
struct SelectionDelegate {
    std::function<void(Item&)> call;
    const void* target = nullptr;
    std::uintptr_t method = 0;
    std::string targetName;

    template <auto Method, class T>
    static SelectionDelegate Of(T* object, std::string name) {
        SelectionDelegate d;
        d.call = [object](Item& item) { (object->*Method)(item); };
        d.target = object;
        d.method = reinterpret_cast<std::uintptr_t>(&kMethodTag<Method, T>);
        d.targetName = std::move(name);
        return d;
    }
    // Keep the returned delegate to unsubscribe it.
    static SelectionDelegate FromCallable(std::function<void(Item&)> fn, std::string name) {
        SelectionDelegate d;
        d.call = std::move(fn);
        d.method = detail::g_nextSelectionCallable.fetch_add(1);
        d.targetName = std::move(name);
        return d;
    }

    bool SameHandler(const SelectionDelegate& o) const { return target == o.target && method == o.method; }

private:
    template <auto Method, class T>
    static inline const char kMethodTag = 0;
};

template <class Item>
class SelectionNotice {
public:
    using Delegate = SelectionDelegate<Item>;

    void Subscribe(Delegate handler) {
        _handlers.Change([&](auto& list) { list.push_back(std::move(handler)); });
    }
    // Removes the most recent subscription of that handler, if any.
    void Unsubscribe(const Delegate& handler) {
        _handlers.Change([&](auto& list) { RemoveLastSameHandler(list, handler); });
    }
    // Calls every handler in subscription order.
    void Invoke(Item& item) const {
        if (auto list = _handlers.Snapshot())
            for (const auto& d : *list)
                if (d.call) d.call(item);
    }
    std::size_t Count() const { return _handlers.Count(); }
    void Clear() { _handlers.Clear(); }

private:
    HandlerList<Delegate> _handlers;
};

}  // namespace Wispmarsh
