// IoThreads: the process's socket completion threads - one Asio context run by a small pool,
// shared by every connector. Started on first use and stopped at process exit.
//
//   IoThreads::SetThreadCount(4);          // optional, before the first connector exists
//   asio::io_context& io = IoThreads::Context();
#pragma once

#include <cstddef>

namespace asio {
class io_context;
}

namespace Vantorel::Wispmarsh::Connectors {

class IoThreads {
public:
    static constexpr size_t DefaultThreadCount = 2;

    static asio::io_context& Context();
    // Takes effect only before the pool has started.
    static void SetThreadCount(size_t count);
    static size_t ThreadCount();
};

}  // namespace Vantorel::Wispmarsh::Connectors
