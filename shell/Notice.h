// Notice: a multicast list of handlers without arguments, for the small notifications components
// give each other (an animation has finished, ...).
//
//   util->uiAnimationUtilOnAnimationFinished.Subscribe(GameEventDelegate::Of<&EndScreenController::OnFinished>(this, "EndScreenController"));
//
// Like the game events, the list is replaced as a whole with a compare-and-exchange, so a handler
// may subscribe or unsubscribe while the notice is being delivered (it takes effect next time).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "shell/GameEvent.h"

namespace Wispmarsh {

class Notice {
public:
    Notice() = default;
    // A copied component starts without subscribers: they belong to the original.
    Notice(const Notice&) {}
    Notice& operator=(const Notice&) { return *this; }

    void Subscribe(GameEventDelegate handler);
    void Unsubscribe(const GameEventDelegate& handler);
    // Calls every handler in subscription order; a throwing handler stops the rest and the
    // exception reaches the caller.
    void Invoke() const;
    std::size_t Count() const;

private:
    using List = std::vector<GameEventDelegate>;
    std::atomic<std::shared_ptr<const List>> _list;
};

}  // namespace Wispmarsh
