/*
 * Runs the registered actions in repeated passes on one detached thread. Start creates the worker
 * when there is none, and Stop lets go of it, so a later Start builds a new one with its own
 * action list and abort flag. The lock is shared by all workers, so passes of an old and a new one
 * cannot overlap.
 */
#include "net/connectors/NetCommunicator.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "net/connectors/ConnectorLog.h"

namespace Vantorel::Wispmarsh::Connectors {

std::shared_ptr<NetCommunicator> NetCommunicator::_singleton;
// Recursive because actions run with it held and may call Start or Stop from the same thread.
std::recursive_mutex NetCommunicator::_lockObject;

NetCommunicator::NetCommunicator() = default;

NetCommunicator::~NetCommunicator() {
    _abort = true;
    if (_commThread.joinable()) {
        // The worker holds a reference to itself, so this runs on the worker thread only.
        _commThread.detach();
    }
}

void NetCommunicator::Start(Action action) {
    std::lock_guard lock(_lockObject);
    if (!_singleton) {
        _singleton = std::shared_ptr<NetCommunicator>(new NetCommunicator());
        // The thread's own reference keeps the object alive after Stop has reset _singleton, until
        // Run returns.
        auto self = _singleton;
        // A background thread: detached, it never keeps the process from ending.
        _singleton->_commThread = std::thread([self]() mutable {
            self->Run();
            self.reset();
        });
        _singleton->_commThread.detach();
    }
    auto& actions = _singleton->_threadActions;
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
        actions.push_back(action);
    }
}

void NetCommunicator::Stop() {
    std::lock_guard lock(_lockObject);
    if (_singleton) {
        _singleton->_threadActions.clear();
        _singleton->_abort = true;
        _singleton.reset();
    }
}

bool NetCommunicator::Running() {
    std::lock_guard lock(_lockObject);
    return _singleton != nullptr;
}

size_t NetCommunicator::ActionCount() {
    std::lock_guard lock(_lockObject);
    return _singleton ? _singleton->_threadActions.size() : 0;
}

void NetCommunicator::Run() {
    while (!_abort) {
        {
            std::lock_guard lock(_lockObject);
            // Tested again because Stop may have run while this thread waited for the lock.
            if (_abort) {
                break;
            }
            // A copy: an action may call Stop, which empties the list.
            const std::vector<Action> actions = _threadActions;
            try {
                for (Action action : actions) {
                    // If the second of three actions calls Stop, the third is skipped. An action
                    // added during a pass is not in the copy and waits for the next one.
                    if (_abort) {
                        break;
                    }
                    action();
                }
            } catch (const std::exception& e) {
                ConnectorLog::Error(std::string("NetCommunicator action failed: ") + e.what());
                _abort = true;
                break;
            }
        }
        // Sleeps outside the lock so that Start and Stop can get in between passes. The period is
        // thus 100 ms plus the time the actions take.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace Vantorel::Wispmarsh::Connectors
