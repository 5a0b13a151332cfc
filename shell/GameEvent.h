// GameEvent: process-wide notifications without arguments (end of run, player record loaded, ...).
//
//   auto handler = GameEventDelegate::Of<&SceneService::LoadEndscreen>(this, "SceneService");
//   GameEvent::Subscribe(GameEventType::EndScreen, handler);
//   GameEvent::RaiseByType(GameEventType::EndScreen);
//   GameEvent::Unsubscribe(GameEventType::EndScreen, handler);
//
// Each event keeps an immutable list of handlers; subscribing and unsubscribing build a new list
// and swap it in (HandlerList.h), so they are safe from any thread and a raise in progress keeps
// calling the list it started with. Raising calls the handlers on the raiser's
// thread in subscription order. A handler that throws is logged and the exception reaches the
// raiser; later handlers are not called.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/HandlerList.h"

namespace Wispmarsh {

enum class GameEventType {
    SecureCallStarted,
    EndScreen,
    LeaderboardPositionLoaded,
    LeaderboardsLoaded,
    LanguageSelected,
    LocationSelected,
    PlayerDataLoaded,
    SpiderUnlocked,
    RewardedVideoAdDone,
};
inline constexpr std::size_t kGameEventCount = 9;

std::string_view GameEventName(GameEventType type);
std::optional<GameEventType> GameEventFromName(std::string_view name);

// A handler: a method bound to its object, or a free callable with an identity of its own.
// Two delegates are the same handler (for unsubscribing) when target and method are the same.
struct GameEventDelegate {
    std::function<void()> call;
    const void* target = nullptr;
    std::uintptr_t method = 0;
    std::string targetName;  // written in the error line when the handler fails

    template <auto Method, class T>
    static GameEventDelegate Of(T* object, std::string name) {
        GameEventDelegate d;
        d.call = [object] { (object->*Method)(); };
        d.target = object;
        d.method = reinterpret_cast<std::uintptr_t>(&kMethodTag<Method, T>);
        d.targetName = std::move(name);
        return d;
    }
    // A callable with a fresh identity: keep the delegate to unsubscribe it.
    static GameEventDelegate FromCallable(std::function<void()> fn, std::string name);

    bool SameHandler(const GameEventDelegate& o) const { return target == o.target && method == o.method; }

private:
    // One distinct address per method (variables, unlike empty functions, are never folded together).
    template <auto Method, class T>
    static inline const char kMethodTag = 0;
};

class GameEvent {
public:
    static void Subscribe(GameEventType type, GameEventDelegate handler);
    // Removes the most recent subscription of that handler, if any.
    static void Unsubscribe(GameEventType type, const GameEventDelegate& handler);
    static std::size_t SubscriberCount(GameEventType type);

    static void RaiseByType(GameEventType type);
    // An unknown name does nothing.
    static void RaiseByName(std::string_view eventName);

    // An event object raises the event named like itself.
    explicit GameEvent(std::string name = "GameEvent") : _name(std::move(name)) {}
    const std::string& Name() const { return _name; }
    void Raise() const { RaiseByName(_name); }
    static GameEvent& Singleton();

    // Drops every subscription (tests).
    static void ClearAll();

private:
    using List = std::vector<GameEventDelegate>;
    static HandlerList<GameEventDelegate>& Slot(GameEventType type);

    std::string _name;
};

}  // namespace Wispmarsh
