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
};

class Worker {
public:
    ~Worker() {
        {
            std::lock_guard guard(_lock);
            _stop = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

    void Schedule(int32_t delayMs, DelayedTask::Function fn) {
        {
            std::lock_guard guard(_lock);
            if (!_thread.joinable()) {
                _tasks.reserve(16);
                _thread = std::thread([this] { Run(); });
            }
            _tasks.push_back({Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), fn});
        }
        _wake.notify_all();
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
            if (Clock::now() < next->due) {
                _wake.wait_until(lock, next->due);
                continue;
            }
            DelayedTask::Function fn = next->fn;
            _tasks.erase(next);
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::vector<Task> _tasks;
    bool _stop = false;
    std::thread _thread;  // last: joined before the rest is destroyed
};

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

}  // namespace

void DelayedTask::Schedule(int32_t delayMs, Function fn) {
    TheWorker().Schedule(delayMs, fn);
}

}  // namespace Vantorel::UDP
