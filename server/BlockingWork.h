// BlockingWork: a few threads for work that waits (a database commit), so that the event loops
// never sleep on it. Jobs run in the order they were posted on whichever thread is free.
// Drain() runs what is queued and joins; jobs posted after it are run on the caller's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Wispmarsh::Server {

class BlockingWork {
public:
    explicit BlockingWork(int threads) {
        for (int i = 0; i < threads; ++i) {
            _threads.emplace_back([this] { Run(); });
        }
    }
    ~BlockingWork() { Drain(); }
    BlockingWork(const BlockingWork&) = delete;
    BlockingWork& operator=(const BlockingWork&) = delete;

    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(_lock);
            if (!_stopping) {
                _jobs.push_back(std::move(job));
                _wake.notify_one();
                return;
            }
        }
        job();
    }

    void Drain() {
        {
            std::lock_guard lock(_lock);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) {
            if (t.joinable()) t.join();
        }
    }

private:
    void Run() {
        std::unique_lock lock(_lock);
        for (;;) {
            _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;  // stopping, and everything queued has run
            }
            auto job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace Wispmarsh::Server
