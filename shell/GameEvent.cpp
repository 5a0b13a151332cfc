/*
 * Delivers notifications by turning a name into an index and calling the handlers kept for that
 * index. Raising by type takes the same path through the name, so skipping, logging and rethrowing
 * happen in one place, RaiseByName. The handler lists sit in one static array shared by the whole
 * process, and changes to one event leave the others alone.
 */
#include "shell/GameEvent.h"

#include <exception>

#include "engine/core/Log.h"
#include "shell/Format.h"

namespace Wispmarsh {
namespace {

// The order must match GameEventType: an enum value indexes this table and a found index is cast
// back to the enum. EndScreen, for example, is 1 in both.
constexpr std::array<std::string_view, kGameEventCount> kNames = {
    "SecureCallStarted",  "EndScreen",        "LeaderboardPositionLoaded",
    "LeaderboardsLoaded", "LanguageSelected", "LocationSelected",
    "PlayerDataLoaded",   "SpiderUnlocked",   "RewardedVideoAdDone",
};

// Starts at 1 because 0 is the method value of a default-constructed delegate.
std::atomic<std::uint64_t> g_nextCallableId{1};

// Identities of free callables: small numbers, never the address of a method tag.
std::uintptr_t FreshCallableMethod() {
    return g_nextCallableId.fetch_add(1);
}

}  // namespace

std::string_view GameEventName(GameEventType type) {
    return kNames[static_cast<std::size_t>(type)];
}

std::optional<GameEventType> GameEventFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<GameEventType>(i);
    return std::nullopt;
}

// Identity rests on the fresh number alone, since target is null. Wrapping the same function twice
// gives two different handlers, while copies of one delegate still match each other.
GameEventDelegate GameEventDelegate::FromCallable(std::function<void()> fn, std::string name) {
    GameEventDelegate d;
    d.call = std::move(fn);
    d.target = nullptr;
    d.method = FreshCallableMethod();
    d.targetName = std::move(name);
    return d;
}

HandlerList<GameEventDelegate>& GameEvent::Slot(GameEventType type) {
    // Built on the first call, so the lists exist even when another static initializer subscribes
    // early.
    static std::array<HandlerList<GameEventDelegate>, kGameEventCount> slots;
    return slots[static_cast<std::size_t>(type)];
}

void GameEvent::Subscribe(GameEventType type, GameEventDelegate handler) {
    Slot(type).Change([&](List& list) { list.push_back(std::move(handler)); });
}

void GameEvent::Unsubscribe(GameEventType type, const GameEventDelegate& handler) {
    Slot(type).Change([&](List& list) { RemoveLastSameHandler(list, handler); });
}

std::size_t GameEvent::SubscriberCount(GameEventType type) {
    return Slot(type).Count();
}

void GameEvent::RaiseByType(GameEventType type) {
    RaiseByName(GameEventName(type));
}

void GameEvent::RaiseByName(std::string_view eventName) {
    auto type = GameEventFromName(eventName);
    if (!type) return;
    // A handler unsubscribed during this raise is still called from the snapshot, so its object
    // must live until the raise ends.
    std::shared_ptr<const List> list = Slot(*type).Snapshot();
    if (!list) return;
    for (const GameEventDelegate& d : *list) {
        // Calling an empty std::function would throw std::bad_function_call and cut off the
        // handlers after it.
        if (!d.call) continue;
        try {
            d.call();
        } catch (const std::exception& e) {
            Engine::Log::Error(
                Format("RaiseByName {0} invoke {1} {2} {3}", {eventName, d.targetName, e.what(), ""}));
            throw;
        } catch (...) {
            Engine::Log::Error(
                Format("RaiseByName {0} invoke {1} {2} {3}", {eventName, d.targetName, "unknown error", ""}));
            throw;
        }
    }
}

GameEvent& GameEvent::Singleton() {
    static GameEvent instance("GameEvent");
    return instance;
}

void GameEvent::ClearAll() {
    for (std::size_t i = 0; i < kGameEventCount; ++i) Slot(static_cast<GameEventType>(i)).Clear();
}

}  // namespace Wispmarsh
