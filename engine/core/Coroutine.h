// Resumable steps: C++20 coroutines resumed once per frame by the scene.
//
//   Engine::Task Blink(Node& n) {
//       while (true) {
//           n.SetShown(!n.IsShown());
//           co_await Engine::WaitSeconds(0.5f);   // game clock: never ends while time scale is 0
//       }
//   }
//   component.StartCoroutine(Blink(node));
//
// Waits: NextFrame, WaitSeconds (game clock), WaitRealSeconds (real clock), WaitUntil / WaitWhile
// (a predicate tested once per frame), and co_await of another Task (runs it to its end). Every wait
// suspends until at least the next frame. A predicate that owns resources (captures a shared_ptr
// by value, say) must be a named local: see detail::CheckPredicateTemporary. A step started with
// StartCoroutine runs at once up to its first wait.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace Engine {

class Component;

struct StepWait {
    enum class Kind { NextFrame, GameTime, RealTime, Until, While };
    Kind kind = Kind::NextFrame;
    double until = 0;
    std::function<bool()> predicate;
};

struct StepState {
    std::coroutine_handle<> root;
    std::coroutine_handle<> current;
    StepWait wait;
    Component* owner = nullptr;
    std::uint64_t resumableFrom = 0;  // frame from which the wait is tested
    bool stopped = false;
    bool done = false;
    bool running = false;
    std::exception_ptr error;
    ~StepState();
};

class Task {
public:
    struct promise_type {
        StepState* step = nullptr;
        std::coroutine_handle<> parent;
        std::exception_ptr error;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : _h(h) {}
    Task(Task&& o) noexcept : _h(o._h) { o._h = {}; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = o._h;
            o._h = {};
        }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (_h) _h.destroy();
    }
    Handle Release() {
        Handle h = _h;
        _h = {};
        return h;
    }
    bool Valid() const { return bool(_h); }

    // Awaiting a task runs it as part of the awaiting step; its errors reach the awaiter.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{_h}; }

private:
    Handle _h;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h) const;
    void await_resume() const noexcept {}
};
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h) const;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h) const;
    void await_resume() const noexcept {}
};
namespace detail {
void SuspendOnPredicate(std::coroutine_handle<Task::promise_type> h, bool until,
                        std::function<bool()> predicate);

// GCC 12 destroys a temporary in a co_await operand twice. For a predicate that owns something
// (a lambda capturing a shared_ptr by value, a std::function) that is a double free, so such a
// predicate must be named first; lambdas capturing nothing, references or raw pointers are fine.
template <class F>
constexpr void CheckPredicateTemporary() {
    static_assert(
        std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>,
        "name this predicate in a local variable before co_await: a temporary that owns "
        "resources is destroyed twice by GCC 12 inside co_await");
}

template <class F>
struct PredicateWait {
    F predicate;  // a reference for named predicates, a trivially destructible value otherwise
    bool until;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h) {
        SuspendOnPredicate(h, until, std::function<bool()>(predicate));
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits until the predicate holds (tested once per frame, from the next frame on).
template <class F>
detail::PredicateWait<F> WaitUntil(F&& predicate) {
    detail::CheckPredicateTemporary<F>();
    return {std::forward<F>(predicate), true};
}
// Waits while the predicate holds.
template <class F>
detail::PredicateWait<F> WaitWhile(F&& predicate) {
    detail::CheckPredicateTemporary<F>();
    return {std::forward<F>(predicate), false};
}

// What StartCoroutine returns: lets the caller ask whether the step still runs, or stop it.
class StepHandle {
public:
    StepHandle() = default;
    explicit StepHandle(std::weak_ptr<StepState> s) : _state(std::move(s)) {}
    bool IsRunning() const {
        auto s = _state.lock();
        return s && !s->done && !s->stopped;
    }
    std::shared_ptr<StepState> State() const { return _state.lock(); }

private:
    std::weak_ptr<StepState> _state;
};

// Holds every running step of a scene and resumes those whose wait is over, once per frame.
class StepScheduler {
public:
    StepHandle Start(Component* owner, Task task);
    void Stop(StepState& step);
    void StopAllOf(const Component* owner);
    void StopAll();
    // Resumes every step whose wait has ended; steps started during this call wait for the next frame.
    void Run();
    std::size_t Count() const { return _steps.size(); }

private:
    void Resume(StepState& step);
    void Compact();

    std::vector<std::shared_ptr<StepState>> _steps;
    bool _running = false;
};

}  // namespace Engine
