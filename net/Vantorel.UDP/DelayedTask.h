// A process-wide delayed-task facility: one worker thread that runs plain functions once
// after a delay. It carries the reliable-messaging timers (one per outbound group); tasks
// must be short.
#pragma once

#include <cstdint>

namespace Vantorel::UDP {

class DelayedTask {
public:
    using Function = void (*)(void* context);
    // Runs fn(context) once on the worker thread after delayMs milliseconds. Scheduling does not
    // allocate once the queue has held as many tasks before.
    static void Schedule(int32_t delayMs, Function fn, void* context = nullptr);
    // Forgets every scheduled run of fn(context) and waits for one in progress to finish, so
    // whatever context points to may be destroyed afterwards. Called from that very run it
    // cannot wait for itself: it still forgets the scheduled runs and returns false.
    static bool Cancel(Function fn, void* context);
    // Creates the worker now. A static object whose runs the worker carries calls it from its
    // constructor, so the worker outlives it.
    static void Prepare();
};

}  // namespace Vantorel::UDP
