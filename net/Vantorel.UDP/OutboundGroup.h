// OutboundGroup: message handlers that share one outbound lock, one registry of handlers with
// messages to watch, and one retransmission timer.
//
// Every handler belongs to exactly one group for its whole life. Unless told otherwise it joins
// the process-wide group, OutboundGroup::Process(): a process with one connection (the game
// client) needs nothing else. A process with many connections (a server) makes a few groups and
// spreads its handlers over them, so that sends and ACKs of handlers in different groups never
// wait for each other:
//
//   std::vector<std::unique_ptr<OutboundGroup>> groups;        // one per worker thread
//   for (int i = 0; i < workers; ++i) groups.push_back(std::make_unique<OutboundGroup>());
//   auto messages = std::make_unique<MessageHandler>(200, 100, 8000, sendReliable, sendAck, 100, 6,
//                                                    onTimeout, ping.get(), groups[index % workers].get());
//
// Each group has its own check interval (fixed by its constructor, or else by its first
// handler) and its own timer run on the one DelayedTask worker; the timer stops while no
// handler of the group has outbound messages. The runs of all groups share that worker, and a
// run waits for its group's lock, so keep groups few (one per sending thread is the idea).
//
// Lifetime: a group must outlive its handlers. Destroying a group that still has handlers, or
// destroying it from inside its own timer run (a RetransmissionTimeout callback of one of its
// handlers), is a programming error and aborts the process. The destructor waits for a timer
// run of the group in progress and drops a scheduled one, so once it returns nothing of the
// group runs any more. The process-wide group is never destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "net/Vantorel.UDP/FairMutex.h"
#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::UDP {

class MessageHandler;

class OutboundGroup {
public:
    // checkInterval in milliseconds; 0 lets the first handler created in the group fix it.
    explicit OutboundGroup(int32_t checkInterval = 0);
    ~OutboundGroup();
    OutboundGroup(const OutboundGroup&) = delete;
    OutboundGroup& operator=(const OutboundGroup&) = delete;

    // The group of every handler created without one.
    static OutboundGroup& Process();

    // One run of the group's timer (normally run by the timer itself).
    void CheckOutboundMessages();

    // Observation, mainly for owners' statistics and tests.
    bool TimerActive();
    int32_t CheckInterval();
    int32_t HandlerCount();     // handlers created in the group and not yet destroyed
    int32_t RegisteredCount();  // handlers the timer watches

private:
    friend class MessageHandler;
    static void TimerRun(void* group);
    void ScheduleTimerLocked();

    Detail::FairMutex _lock;  // guards the outbound state of every handler of the group
    std::vector<MessageHandler*> _registry;
    std::vector<MessageHandler*> _empties;  // reused by each timer run
    int32_t _interval = 0;
    int32_t _handlers = 0;
    bool _timerActive = false;
    UDPLogger _outboundLogger{LogType::All};
};

}  // namespace Vantorel::UDP
