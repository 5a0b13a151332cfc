// NetCommunicator: the background worker on which the connection service runs its periodic
// connection check. Every 100 ms it runs each registered action, in registration order, under
// one process-wide lock (Start and Stop take the same lock, so they wait for a running pass).
//
//   NetCommunicator::Start(&CheckConnection);   // registers once, however often called
//   NetCommunicator::Stop();                    // forgets all actions; the thread ends after its sleep
//
// An action is identified by its function pointer, so registering the same one twice is a no-op.
// An error escaping an action ends that worker (and is logged); actions handle their own errors.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vantorel::Wispmarsh::Connectors {

class NetCommunicator {
public:
    using Action = void (*)();

    static void Start(Action action);
    static void Stop();
    // Whether a worker is registered right now (for tests and diagnostics).
    static bool Running();
    static size_t ActionCount();

    ~NetCommunicator();

private:
    NetCommunicator();
    void Run();

    static std::shared_ptr<NetCommunicator> _singleton;
    static std::recursive_mutex _lockObject;

    std::thread _commThread;
    std::vector<Action> _threadActions;
    std::atomic<bool> _abort{false};
};

}  // namespace Vantorel::Wispmarsh::Connectors
