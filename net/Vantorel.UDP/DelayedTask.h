// A process-wide delayed-task facility: one worker thread that runs plain functions once
// after a delay. It carries the reliable-messaging timer; tasks must be short.
#pragma once

#include <cstdint>

namespace Vantorel::UDP {

class DelayedTask {
public:
    using Function = void (*)();
    // Runs fn once on the worker thread after delayMs milliseconds.
    static void Schedule(int32_t delayMs, Function fn);
};

}  // namespace Vantorel::UDP
