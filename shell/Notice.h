// Notice: a multicast list of handlers without arguments, for the small notifications components
// give each other (an animation has finished, ...).
//
//   util->uiAnimationUtilOnAnimationFinished.Subscribe(
//       GameEventDelegate::Of<&EndScreenController::OnFinished>(this, "EndScreenController"));
//
// Like the game events, the list is replaced as a whole (HandlerList.h), so a handler may
// subscribe or unsubscribe while the notice is being delivered (it takes effect next time).
#pragma once

#include "shell/GameEvent.h"
#include "shell/HandlerList.h"

namespace Wispmarsh {

class Notice {
public:
    void Subscribe(GameEventDelegate handler) {
        _handlers.Change([&](auto& list) { list.push_back(std::move(handler)); });
    }
    // Removes the most recent subscription of that handler, if any.
    void Unsubscribe(const GameEventDelegate& handler) {
        _handlers.Change([&](auto& list) { RemoveLastSameHandler(list, handler); });
    }
    // Calls every handler in subscription order; a throwing handler stops the rest and the
    // exception reaches the caller.
    void Invoke() const {
        if (auto list = _handlers.Snapshot())
            for (const auto& d : *list)
                if (d.call) d.call();
    }
    std::size_t Count() const { return _handlers.Count(); }

private:
    HandlerList<GameEventDelegate> _handlers;  // a copied component starts without subscribers
};

}  // namespace Wispmarsh
