/*
 * Runs resumable steps as chains of nested coroutine frames that share one StepState. Start takes
 * over a task's root frame and runs it to its first wait, which Suspend records in the state; Run
 * then tests the waits and resumes the innermost frame through step.current. A finished child
 * hands control back to its parent, and a finished root marks the step done. Stopped and done
 * steps leave the list in Compact, which is held back while Run walks it.
 */
#include "engine/core/Coroutine.h"

#include <algorithm>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {

StepState::~StepState() {
    // Destroying the root frame destroys the Task temporaries of nested awaits with it.
    if (root) root.destroy();
}

// Picks what runs after a finished task. A nested one transfers straight to its parent, whose
// await_resume rethrows the child's error; only the root reports done and error to the step.
std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        if (p.step) p.step->current = p.parent;
        return p.parent;
    }
    if (p.step) {
        p.step->done = true;
        p.step->error = p.error;
    }
    // Returns control to the resume() call in StepScheduler::Resume, leaving the frame suspended
    // for StepState to destroy.
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
    child.promise().parent = parent;
    child.promise().step = parent.promise().step;
    // Later resumes must enter the child, not the parent waiting on it. Returning the child starts
    // it at once, without a frame's delay.
    if (child.promise().step) child.promise().step->current = child;
    return child;
}

namespace {
void Suspend(std::coroutine_handle<Task::promise_type> h, StepWait::Kind kind, double until,
             std::function<bool()> predicate) {
    StepState* step = h.promise().step;
    if (!step) return;
    step->wait.kind = kind;
    step->wait.until = until;
    step->wait.predicate = std::move(predicate);
    // Suspended in frame 10, a step is next looked at in frame 11, even for a wait of 0 seconds.
    step->resumableFrom = Time::FrameCount() + 1;
}
}  // namespace

void NextFrame::await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    Suspend(h, StepWait::Kind::NextFrame, 0, nullptr);
}
void WaitSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    Suspend(h, StepWait::Kind::GameTime, Time::GameTime() + seconds, nullptr);
}
void WaitRealSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    Suspend(h, StepWait::Kind::RealTime, Time::RealTime() + seconds, nullptr);
}
void detail::SuspendOnPredicate(std::coroutine_handle<Task::promise_type> h, bool until,
                                std::function<bool()> predicate) {
    Suspend(h, until ? StepWait::Kind::Until : StepWait::Kind::While, 0, std::move(predicate));
}

StepHandle StepScheduler::Start(Component* owner, Task task) {
    if (!task.Valid()) return {};
    auto step = std::make_shared<StepState>();
    Task::Handle h = task.Release();
    h.promise().step = step.get();
    step->root = h;
    step->current = h;
    step->owner = owner;
    // Listed before it runs, so that a StopAllOf called from its own first stretch finds it.
    _steps.push_back(step);
    Resume(*step);
    StepHandle handle{step};
    if (!_running) Compact();
    return handle;
}

void StepScheduler::Resume(StepState& step) {
    // Keeps Compact from destroying this frame if the step stops itself or its owner's steps.
    step.running = true;
    step.current.resume();
    step.running = false;
    if (step.done && step.error) {
        std::exception_ptr error = step.error;
        step.error = nullptr;
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::string owner = step.owner ? step.owner->TypeName() : std::string("(none)");
        Log::Error("A resumable step of " + owner + " failed: " + what);
    }
}

void StepScheduler::Stop(StepState& step) {
    // Only marks the step: its frame is destroyed by a later Compact.
    step.stopped = true;
}

void StepScheduler::StopAllOf(const Component* owner) {
    for (auto& s : _steps)
        if (s->owner == owner) s->stopped = true;
    if (!_running) Compact();
}

void StepScheduler::StopAll() {
    for (auto& s : _steps) s->stopped = true;
    if (!_running) Compact();
}

static bool WaitOver(const StepState& s) {
    if (Time::FrameCount() < s.resumableFrom) return false;
    switch (s.wait.kind) {
        case StepWait::Kind::NextFrame:
            return true;
        case StepWait::Kind::GameTime:
            return Time::GameTime() >= s.wait.until;
        case StepWait::Kind::RealTime:
            return Time::RealTime() >= s.wait.until;
        case StepWait::Kind::Until:
            return !s.wait.predicate || s.wait.predicate();
        case StepWait::Kind::While:
            return !s.wait.predicate || !s.wait.predicate();
    }
    return true;
}

void StepScheduler::Run() {
    _running = true;
    // Steps started while this runs are appended; they already ran up to their first wait.
    const std::size_t count = _steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The state lives on the heap, so this reference holds even if a Start during Resume makes
        // the vector grow.
        StepState& s = *_steps[i];
        if (s.stopped || s.done || !WaitOver(s)) continue;
        s.wait.predicate = nullptr;
        Resume(s);
    }
    _running = false;
    Compact();
}

void StepScheduler::Compact() {
    // A step is never destroyed while its own frame is on the stack.
    std::erase_if(_steps,
                  [](const std::shared_ptr<StepState>& s) { return (s->done || s->stopped) && !s->running; });
}

}  // namespace Engine
