/*
 * Runs callbacks after a delay, one at a time, on one shared background thread. Schedule adds an
 * entry under the lock and wakes the thread, which picks the earliest due entry and runs it with
 * the lock released. Cancel removes matching entries and waits out a matching run. A slow callback
 * therefore holds up those due after it.
 */
#include "net/Vantorel.UDP/DelayedTask.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Vantorel::UDP {
namespace {

using Clock = std::chrono::steady_clock;

struct Task {
    Clock::time_point due;
    DelayedTask::Function fn;
    void* context;
};

class Worker {
public:
    ~Worker() {
        {
            // A callback in progress finishes before the join returns; entries still pending are
            // dropped without running.
            std::lock_guard guard(_lock);
            _stop = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

    void Schedule(int32_t delayMs, DelayedTask::Function fn, void* context) {
        {
            std::lock_guard guard(_lock);
            if (!_thread.joinable()) {
                _tasks.reserve(16);
                _thread = std::thread([this] { Run(); });
            }
            _tasks.push_back({Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), fn, context});
        }
        _wake.notify_all();
    }

    bool Cancel(DelayedTask::Function fn, void* context) {
        std::unique_lock lock(_lock);
        const bool self = std::this_thread::get_id() == _thread.get_id();
        const auto running = [&] { return _running.fn == fn && _running.context == context; };
        // On the worker's own thread this wait would never end, so a callback that cancels itself
        // skips it and gets false.
        if (!self) _finished.wait(lock, [&] { return !running(); });
        // After the wait: the run in progress may have scheduled its successor.
        std::erase_if(_tasks, [&](const Task& t) { return t.fn == fn && t.context == context; });
        return !(self && running());
    }

private:
    void Run() {
        std::unique_lock lock(_lock);
        while (!_stop) {
            if (_tasks.empty()) {
                _wake.wait(lock);
                continue;
            }
            auto next = std::min_element(_tasks.begin(), _tasks.end(),
                                         [](const Task& a, const Task& b) { return a.due < b.due; });
            // After each wait the loop starts over, because the wake-up may mean an earlier entry,
            // a stop or nothing.
            if (Clock::now() < next->due) {
                _wake.wait_until(lock, next->due);
                continue;
            }
            // Copied and erased before unlocking, since the callback may call Schedule or Cancel
            // and change the vector.
            _running = *next;
            _tasks.erase(next);
            lock.unlock();
            _running.fn(_running.context);
            lock.lock();
            _running = {};
            _finished.notify_all();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _finished;  // a run ended; Cancel waits on it
    std::vector<Task> _tasks;
    Task _running{};  // fn null when idle
    bool _stop = false;
    std::thread _thread;  // last: joined before the rest is destroyed
};

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

}  // namespace

void DelayedTask::Schedule(int32_t delayMs, Function fn, void* context) {
    TheWorker().Schedule(delayMs, fn, context);
}

bool DelayedTask::Cancel(Function fn, void* context) {
    return TheWorker().Cancel(fn, context);
}

// Constructs the worker without starting its thread, which the first Schedule does.
void DelayedTask::Prepare() {
    TheWorker();
}

}  // namespace Vantorel::UDP
