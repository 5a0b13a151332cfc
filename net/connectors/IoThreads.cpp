#include "net/connectors/IoThreads.h"

#include <openssl/crypto.h>

#include <asio.hpp>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "net/connectors/ConnectorLog.h"

namespace Vantorel::Wispmarsh::Connectors {
namespace {

std::atomic<size_t> requestedThreads{IoThreads::DefaultThreadCount};

class Pool {
public:
    Pool() : _work(asio::make_work_guard(_context)) {
        // Handlers on these threads encrypt, and OpenSSL keeps state per thread that it frees
        // when the thread ends - unless its own clean-up at exit has already run. Started
        // before the pool (with an option, or the call does nothing), the library is cleaned
        // up after it: exit runs them in reverse.
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        const size_t count = requestedThreads.load() > 0 ? requestedThreads.load() : 1;
        for (size_t i = 0; i < count; ++i) {
            _threads.emplace_back([this] { Run(); });
        }
    }
    ~Pool() {
        _work.reset();
        _context.stop();
        for (auto& t : _threads) {
            t.join();
        }
    }
    asio::io_context& Context() { return _context; }
    size_t Size() const { return _threads.size(); }

private:
    void Run() {
        for (;;) {
            try {
                _context.run();
                OPENSSL_thread_stop();
                return;
            } catch (const std::exception& e) {
                // A handler must not take the whole pool down with it.
                ConnectorLog::Error(std::string("io thread: ") + e.what());
            }
        }
    }

    asio::io_context _context;
    asio::executor_work_guard<asio::io_context::executor_type> _work;
    std::vector<std::thread> _threads;
};

Pool& Instance() {
    static Pool pool;
    return pool;
}

}  // namespace

asio::io_context& IoThreads::Context() {
    return Instance().Context();
}
void IoThreads::SetThreadCount(size_t count) {
    requestedThreads.store(count);
}
size_t IoThreads::ThreadCount() {
    return Instance().Size();
}

}  // namespace Vantorel::Wispmarsh::Connectors
