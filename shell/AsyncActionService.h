// AsyncActionService: moves work from other threads (socket completions, the connection worker)
// onto the main thread.
//
//   AsyncActionService::Add([] { PlayerServerService::HandleCommand(...); });   // any thread
//
// Once per frame the service runs the queue in order while holding the queue's lock; an entry with
// waitNextFrame ends the frame's share right after its own action. The lock is re-entrant, so an
// action may Add more work; another thread that adds meanwhile waits until the share is done. If an
// action throws, the lock is released, the error goes to the frame loop (which logs it) and the
// entries not yet taken run next frame. The queue exists from program start, whether or not the
// service component is in the scene.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

struct AsyncActionType {
    std::function<void()> action;  // may be empty
    bool waitNextFrame = false;
};

class AsyncActionService : public Engine::Behaviour<AsyncActionService> {
public:
    static void Add(std::function<void()> action, bool waitNextFrame = false);
    // Runs this frame's share of the queue (the component's Update; tests call it directly).
    static void RunQueue();
    static std::size_t Pending();
    static void ClearQueue();

    static AsyncActionService* Instance() { return _singleton; }

    void Awake() override;
    void Update() override { RunQueue(); }
    void OnDestroy() override;

    static void Describe(Engine::TypeBuilder<AsyncActionService>&) {}

private:
    static std::recursive_mutex& Lock();
    static std::deque<AsyncActionType>& Queue();

    static inline AsyncActionService* _singleton = nullptr;
};

}  // namespace Wispmarsh
