// Task<T>: a minimal lazy coroutine result, the awaitable form of a command handler's answer.
//
//   Task<bool> Handle(...) { co_return true; }          // a coroutine
//   Task<bool>::FromResult(true)                        // an already known answer
//   bool ok = co_await task;                            // inside another coroutine
//   task.Start([&] { use(task.Result()); });            // from plain code: runs until its first
//                                                       // suspension; the callback runs on completion
//
// The task owns its coroutine frame; it must outlive its completion.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Vantorel::Commands {

template <class T>
class Task {
public:
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;
        std::function<void()> onComplete;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& promise = h.promise();
                if (promise.continuation) {
                    return promise.continuation;
                }
                if (promise.onComplete) {
                    auto callback = std::move(promise.onComplete);
                    callback();
                }
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        template <class U>
        void return_value(U&& v) {
            value.emplace(std::forward<U>(v));
        }
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Destroy();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Destroy(); }

    static Task FromResult(T value) { co_return value; }

    bool Done() const { return !_handle || _handle.done(); }

    // Runs the coroutine until it first suspends; onComplete runs when it has finished.
    void Start(std::function<void()> onComplete = {}) {
        if (!_handle || _handle.done()) {
            throw std::logic_error("task already started or empty");
        }
        _handle.promise().onComplete = std::move(onComplete);
        _handle.resume();
    }

    // The result of a finished task; rethrows its error.
    T Result() {
        if (!_handle || !_handle.done()) {
            throw std::logic_error("task has not finished");
        }
        auto& promise = _handle.promise();
        if (promise.error) {
            std::rethrow_exception(promise.error);
        }
        return std::move(*promise.value);
    }

    // Awaitable: starts the task and resumes the awaiting coroutine when it finishes.
    bool await_ready() const noexcept { return !_handle || _handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        _handle.promise().continuation = awaiting;
        return _handle;
    }
    T await_resume() { return Result(); }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    void Destroy() {
        if (_handle) {
            _handle.destroy();
            _handle = {};
        }
    }

    std::coroutine_handle<promise_type> _handle;
};

}  // namespace Vantorel::Commands
