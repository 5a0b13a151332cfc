/*
 * Manages the lifetime, the timer scheduling and the locked counters of a handler group. A
 * scheduled run enters through TimerRun, which gets the group back from the untyped pointer and
 * passes it to MessageHandler for the actual check. Scheduling and cancelling use the same
 * function and pointer pair.
 */
#include "net/Vantorel.UDP/OutboundGroup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "net/Vantorel.UDP/DelayedTask.h"
#include "net/Vantorel.UDP/MessageHandler.h"
#include "net/Vantorel.UDP/NetManager.h"

namespace Vantorel::UDP {
namespace {

[[noreturn]] void Fatal(const char* why) {
    std::fputs(why, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace

// A negative interval becomes 0, which means not fixed yet.
OutboundGroup::OutboundGroup(int32_t checkInterval) : _interval(std::max(checkInterval, 0)) {
    // Construct what the timer thread touches first, so it is destroyed after any static group.
    NetManager::ElapsedMilliseconds();
    UDPLogger::ListenerCount();
    DelayedTask::Prepare();
    _registry.reserve(64);
    _empties.reserve(64);
}

OutboundGroup::~OutboundGroup() {
    {
        std::lock_guard guard(_lock);
        if (_handlers != 0) Fatal("OutboundGroup destroyed while message handlers of it still exist");
    }
    // The lock is released before this point: Cancel waits for a run in progress, and that run
    // needs the lock to finish.
    if (!DelayedTask::Cancel(&OutboundGroup::TimerRun, this))
        Fatal("OutboundGroup destroyed from inside its own timer run");
}

OutboundGroup& OutboundGroup::Process() {
    // Never destroyed: handlers living in static objects may outlast any exit-time order.
    alignas(OutboundGroup) static unsigned char storage[sizeof(OutboundGroup)];
    // The static is only a pointer, so no destructor is run at exit, and its initialisation
    // happens once even when threads race here.
    static OutboundGroup* const group = new (storage) OutboundGroup();
    return *group;
}

void OutboundGroup::TimerRun(void* group) {
    static_cast<OutboundGroup*>(group)->CheckOutboundMessages();
}

// The caller holds the group's lock, which guards the flag and the interval.
void OutboundGroup::ScheduleTimerLocked() {
    _timerActive = true;
    DelayedTask::Schedule(_interval, &OutboundGroup::TimerRun, this);
}

void OutboundGroup::CheckOutboundMessages() {
    MessageHandler::CheckOutboundMessages(*this);
}

bool OutboundGroup::TimerActive() {
    std::lock_guard guard(_lock);
    return _timerActive;
}

int32_t OutboundGroup::CheckInterval() {
    std::lock_guard guard(_lock);
    return _interval;
}

int32_t OutboundGroup::HandlerCount() {
    std::lock_guard guard(_lock);
    return _handlers;
}

int32_t OutboundGroup::RegisteredCount() {
    std::lock_guard guard(_lock);
    return static_cast<int32_t>(_registry.size());
}

}  // namespace Vantorel::UDP
