/*
 * Loads a controller by path, keeps the parameters and the current state of one node's animator,
 * and writes the sampled tracks onto nodes and component fields. While shown, the animator is
 * registered with the scene's AnimationSystem, which calls Advance each frame: bind if needed,
 * move the time, fire the events passed, take at most one transition, apply the pose. EnsureLoaded
 * guards most entry points, so a changed controller path is picked up by the next call. Event
 * operations can call back into the animator in the middle of a frame. Each state entry or
 * controller change therefore raises _generation, and the running step compares it to see that its
 * state is gone.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationSystem.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace Engine {
namespace {

// A frame that spans more loops than this (a tiny looping clip at high speed) skips the events of
// the loops in between instead of firing thousands of them.
constexpr long long kMaxLoopsPerFrame = 16;
// Size of the buffer in ApplyPose that Sample writes a key into. Sample is not told this size, so
// a track's width has to stay within it.
constexpr std::uint32_t kMaxWidth = 16;

const char* TypeText(ParameterType t) {
    switch (t) {
        case ParameterType::Int:
            return "int";
        case ParameterType::Bool:
            return "bool";
        case ParameterType::Float:
            return "float";
        case ParameterType::Trigger:
            return "trigger";
    }
    // Reached only by a value outside the enum, as the switch covers each enumerator.
    return "?";
}

// The comma expression exists for its side effect: the registration runs during static
// initialisation.
[[maybe_unused]] const bool g_registered = (RegisterAnimationTypes(), true);

}  // namespace

// May be called more than once: the component is registered on each call, while the static local
// adds the cache hook only the first time.
void RegisterAnimationTypes() {
    TypeRegistry::RegisterComponent<Animator>("Animator");
    // Controllers and clips are content files too: a new content folder must not see old ones.
    static const bool hooked = (Content::OnClearCache([] { AnimationLibrary::ClearCache(); }), true);
    (void)hooked;
}

void Animator::Describe(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller);
    t.Field("unscaledTime", &Animator::unscaledTime);
    t.Field("speed", &Animator::speed);
    t.Field("keepStateWhenHidden", &Animator::keepStateWhenHidden);
}

// A copy (from a template) shares the loaded controller but none of the playback state.
Animator::Animator(const Animator& other)
    : Behaviour<Animator>(other),
      controller(other.controller),
      unscaledTime(other.unscaledTime),
      speed(other.speed),
      keepStateWhenHidden(other.keepStateWhenHidden),
      _enabled(other._enabled) {}

// The system holds a plain pointer to this animator, which would dangle without this. Unregister
// clears _system, so after OnHidden or OnDestroy nothing is left to do here.
Animator::~Animator() {
    if (_system) _system->Unregister(*this);
}

// ---- loading -----------------------------------------------------------------------------

bool Animator::EnsureLoaded() {
    // The outcome is remembered per path, failures included, so a broken controller is not retried
    // and logged on every frame. Assigning a different path to the controller field is enough to
    // make the next call load again.
    if (_loadTried && _loadedPath == controller) return _controller != nullptr;
    _loadTried = true;
    _loadedPath = controller;
    _controller.reset();
    _loadError.clear();
    _bindings.clear();
    _state = -1;
    // Tells a FireEvents or ApplyPose further up the call stack that the state it was working on
    // no longer exists.
    ++_generation;
    const std::string owner = GetNodePtr() ? GetNodePtr()->Name() : std::string("(no node)");
    if (controller.empty()) {
        // Not an error: code often adds the component first and names the controller next.
        _loadError = "no controller";
        return false;
    }
    try {
        _controller = AnimationLibrary::LoadController(controller);
    } catch (const ContentError& e) {
        _loadError = e.what();
        Log::Error("Animator on " + owner + ": cannot load controller: " + _loadError);
        return false;
    }
    // Needs _controller to be set already, since the values are sized and filled from its
    // definitions.
    ResetParameters();
    _needsBind = true;
    return true;
}

bool Animator::IsInert() {
    return !EnsureLoaded();
}

// Takes a controller that is already loaded and marks its path as tried, so EnsureLoaded does not
// ask the library for it. Null changes nothing. On a hidden animator _state stays at -1, which
// makes the next OnShown enter the entry state.
void Animator::UseController(std::shared_ptr<const Controller> loaded) {
    if (!loaded) return;
    // The path has to be read here, before loaded is moved from below.
    controller = loaded->path;
    _loadTried = true;
    _loadedPath = controller;
    _loadError.clear();
    _controller = std::move(loaded);
    _bindings.clear();
    _state = -1;
    ++_generation;
    ResetParameters();
    _needsBind = true;
    if (IsActive()) Enter(_controller->entry);
}

// With the path already in use nothing is reloaded and the parameters keep their values, but an
// active animator still restarts at the entry state.
void Animator::SetController(const std::string& path) {
    controller = path;
    if (EnsureLoaded() && IsActive()) Enter(_controller->entry);
}

// Requires a loaded controller. _params runs parallel to the controller's parameters, so one
// index, such as Condition::parameter, serves both.
void Animator::ResetParameters() {
    _params.assign(_controller->parameters.size(), ParamValue{});
    for (std::size_t i = 0; i < _params.size(); ++i) {
        const ParameterDef& d = _controller->parameters[i];
        _params[i].i = d.defaultInt;
        _params[i].f = d.defaultFloat;
        _params[i].b = d.defaultBool;
    }
}

// Resolves every track of every state to the node (and component field) it writes. Done on the
// first frame after each show, so that nodes and components made while showing are found.
void Animator::Bind() {
    _needsBind = false;
    // Only the first Bind warns; otherwise each hide and show would repeat the same messages.
    const bool warn = !_boundOnce;
    _boundOnce = true;
    Node& self = GetNode();
    _bindings.assign(_controller->states.size(), {});
    for (std::size_t s = 0; s < _controller->states.size(); ++s) {
        const Clip& clip = *_controller->states[s].clip;
        auto& list = _bindings[s];
        list.reserve(clip.tracks.size());
        for (const Track& track : clip.tracks) {
            Binding b;
            // Points into the controller's clip, so the bindings must not outlive it; this is why
            // they are cleared wherever _controller is replaced.
            b.track = &track;
            Node* target = self.FindPath(track.path);
            auto complain = [&](const std::string& what) {
                if (warn)
                    Log::Warning("Animator on " + self.Name() + ": clip " + clip.path + " track \"" +
                                 track.path + "\": " + what);
            };
            if (!target) {
                complain("no node at that path");
                continue;
            }
            // Held weakly: the node may be destroyed between frames, and ApplyPose then skips the
            // track.
            b.node = target->weak_from_this();
            if (track.property == TrackProperty::Field) {
                const TypeInfo* info = TypeRegistry::Find(track.componentType);
                const FieldInfo* field = info ? info->FindField(track.field) : nullptr;
                if (!info || !info->fromComponent || !field || !field->setFloats) {
                    complain("no numeric field " + track.componentType + "." + track.field);
                    continue;
                }
                // The first component that matches the type is taken. b.object is a bare pointer
                // to it, usable only while b.component can still be locked.
                for (const auto& c : target->Components()) {
                    if (void* obj = info->fromComponent(c.get())) {
                        b.component = c;
                        b.object = obj;
                        b.field = field;
                        break;
                    }
                }
                if (!b.field) {
                    complain("no " + track.componentType + " component on the node");
                    continue;
                }
            }
            // Tracks that failed above leave no entry, so positions here need not match
            // clip.tracks; each binding carries its own track pointer for that reason.
            list.push_back(std::move(b));
        }
    }
}

// ---- lifecycle ---------------------------------------------------------------------------

void Animator::Awake() {
    EnsureLoaded();
}

void Animator::OnShown() {
    // Comes before the load check, so an animator without a controller is still advanced and
    // starts playing once a path is set.
    if (Scene* scene = GetScene()) scene->System<AnimationSystem>().Register(*this);
    if (!EnsureLoaded()) return;
    _needsBind = true;
    // Even with keepStateWhenHidden, an animator that has not entered a state yet must start at
    // the entry. Otherwise time, state and parameters carry on from where they were.
    if (_state < 0 || !keepStateWhenHidden) {
        ResetParameters();
        Enter(_controller->entry);
    }
}

// Playback values are left alone here; OnShown decides whether they are kept.
void Animator::OnHidden() {
    if (_system) _system->Unregister(*this);
}

void Animator::OnDestroy() {
    if (_system) _system->Unregister(*this);
}

// ---- parameters --------------------------------------------------------------------------

Animator::ParamValue* Animator::Param(std::string_view name, ParameterType type, const char* op) {
    // An animator without a usable controller has reported that once already.
    if (!EnsureLoaded()) return nullptr;
    int index = _controller->FindParameter(name);
    if (index < 0) {
        Log::Warning("Animator on " + GetNode().Name() + ": " + op + ": parameter '" + std::string(name) +
                     "' does not exist");
        return nullptr;
    }
    // The type must match exactly: SetInteger on a float parameter warns and changes nothing, with
    // no conversion.
    const ParameterType actual = _controller->parameters[static_cast<std::size_t>(index)].type;
    if (actual != type) {
        Log::Warning("Animator on " + GetNode().Name() + ": " + op + ": parameter '" + std::string(name) +
                     "' has type " + TypeText(actual) + ", not " + TypeText(type));
        return nullptr;
    }
    // Points into _params, so it is good only until the parameters are next reset; the callers use
    // it at once.
    return &_params[static_cast<std::size_t>(index)];
}

void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = Param(name, ParameterType::Int, "SetInteger")) p->i = value;
}
// Gives 0 for a missing or mistyped parameter too, which a caller cannot tell from a stored 0.
int Animator::GetInteger(std::string_view name) {
    auto* p = Param(name, ParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Param(name, ParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(std::string_view name) {
    auto* p = Param(name, ParameterType::Bool, "GetBool");
    return p ? p->b : false;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (auto* p = Param(name, ParameterType::Float, "SetFloat")) p->f = value;
}
float Animator::GetFloat(std::string_view name) {
    auto* p = Param(name, ParameterType::Float, "GetFloat");
    return p ? p->f : 0.0f;
}
// A trigger is kept in the same bool as a Bool parameter. It stays set until a transition that
// tests it as a trigger is taken, ResetTrigger is called or the parameters are reset; setting it
// twice counts once.
void Animator::SetTrigger(std::string_view name) {
    if (auto* p = Param(name, ParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = Param(name, ParameterType::Trigger, "ResetTrigger")) p->b = false;
}
// Asks by name only, whatever the type, and gives no warning when the parameter is absent.
bool Animator::HasParameter(std::string_view name) {
    return EnsureLoaded() && _controller->FindParameter(name) >= 0;
}

// ---- playback ----------------------------------------------------------------------------

void Animator::Play(std::string_view state) {
    if (!EnsureLoaded()) return;
    int index = _controller->FindState(state);
    if (index < 0) {
        Log::Warning("Animator on " + GetNode().Name() + ": Play: state '" + std::string(state) +
                     "' does not exist");
        return;
    }
    // Restarts the state even if it is already playing. Its first events and pose come with the
    // next Advance. If the animator is hidden, the choice survives the next show only with
    // keepStateWhenHidden.
    Enter(static_cast<std::uint32_t>(index));
}

// The view points into the controller's own string, so it must not be kept past a controller
// change. It is empty when no state has been entered.
std::string_view Animator::CurrentState() const {
    if (!_controller || _state < 0) return {};
    return _controller->states[static_cast<std::size_t>(_state)].name;
}

float Animator::NormalizedTime() const {
    if (!_controller || _state < 0) return 0;
    const float length = _controller->states[static_cast<std::size_t>(_state)].clip->length;
    // _time is not wrapped, so the result passes 1: a clip of 2 s played for 5 s gives 2.5. A clip
    // without length counts as finished.
    return length > 0 ? static_cast<float>(_time / length) : 1.0f;
}

void Animator::Enter(std::uint32_t state) {
    _state = static_cast<std::int32_t>(state);
    _time = 0;
    _previousTime = 0;
    _fromStart = true;
    // Raised even when the same state is entered again, so that a restart from inside an event is
    // noticed.
    ++_generation;
}

// All conditions must hold, and an empty list holds. Triggers are only read here; clearing them at
// this point would lose one whenever a later condition or the exit time fails.
bool Animator::ConditionsHold(const Transition& t) const {
    for (const Condition& c : t.conditions) {
        const ParamValue& p = _params[c.parameter];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::Equals:
                ok = p.i == c.intValue;
                break;
            case ConditionMode::NotEquals:
                ok = p.i != c.intValue;
                break;
            case ConditionMode::Greater:
                // The parameter's type selects which pair is compared; for anything but Float it
                // is the integers.
                ok = _controller->parameters[c.parameter].type == ParameterType::Float ? p.f > c.floatValue
                                                                                       : p.i > c.intValue;
                break;
            case ConditionMode::Less:
                ok = _controller->parameters[c.parameter].type == ParameterType::Float ? p.f < c.floatValue
                                                                                       : p.i < c.intValue;
                break;
            case ConditionMode::True:
            case ConditionMode::Trigger:
                ok = p.b;
                break;
            case ConditionMode::False:
                ok = !p.b;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Animator::ExitTimeReached(const Transition& t) const {
    if (!t.hasExitTime) return true;
    const Clip& clip = *_controller->states[static_cast<std::size_t>(_state)].clip;
    if (clip.length <= 0) return true;
    const double now = _time / clip.length;
    // A plain threshold that stays met once passed. On a looping clip, exit time 2.5 means halfway
    // through the third loop.
    if (!clip.loop || t.exitTime >= 1.0f) return now >= t.exitTime;
    // Looping: the exit point comes round once per loop; it is met on the frame that passed it.
    const double before = _previousTime / clip.length;
    // k is the latest loop whose exit point has been reached. With exit time 0.75, going from 1.7
    // to 1.8 gives k = 1 and 1.75 > 1.7, so it is met; from 1.8 to 1.9 the point is still 1.75 and
    // it is not. Before the first exit point k is -1.
    const double k = std::floor(now - t.exitTime);
    return k >= 0 && k + t.exitTime > before;
}

bool Animator::EvaluateTransitions() {
    const Transition* taken = nullptr;
    // List order is priority: the first match wins, and any-state transitions go before the
    // state's own.
    for (const Transition& t : _controller->anyStateTransitions) {
        // Without this, a condition that stays true would restart its target state on every frame.
        if (!t.canTransitionToSelf && static_cast<std::int32_t>(t.target) == _state) continue;
        if (ConditionsHold(t) && ExitTimeReached(t)) {
            taken = &t;
            break;
        }
    }
    if (!taken) {
        for (const Transition& t : _controller->states[static_cast<std::size_t>(_state)].transitions) {
            if (ConditionsHold(t) && ExitTimeReached(t)) {
                taken = &t;
                break;
            }
        }
    }
    if (!taken) return false;
    // Only the triggers of the transition taken are used up; others stay set for later frames.
    for (const Condition& c : taken->conditions)
        if (c.mode == ConditionMode::Trigger) _params[c.parameter].b = false;
    Enter(taken->target);
    return true;
}

void Animator::Advance(float dt) {
    if (!_enabled || !EnsureLoaded()) return;
    // Event operations may swap the controller; what is being played stays alive until we return.
    const std::shared_ptr<const Controller> playing = _controller;
    if (_needsBind) Bind();
    if (_state < 0) Enter(_controller->entry);

    const StateDef& state = _controller->states[static_cast<std::size_t>(_state)];
    double step = static_cast<double>(dt) * speed * state.speed;
    if (!(step > 0)) step = 0;  // also NaN: playback never runs backwards
    _previousTime = _time;
    _time += step;
    // Read and cleared before any event fires, because an operation may call Enter, which sets the
    // flag for the new state; clearing it afterwards would lose that state's events at 0.
    const bool includeStart = _fromStart;
    _fromStart = false;
    if (!FireEvents(_previousTime, _time, includeStart)) return;
    // After the time moved, so that exit times and the end of a clip are seen on the frame they
    // are reached; the new state starts at once with its events at 0 and its first pose.
    if (EvaluateTransitions()) {
        // The events at 0 are fired right here, so the next frame must not include them again.
        _fromStart = false;
        if (!FireEvents(0, 0, true)) return;
    }
    ApplyPose();
}

// Fires the current clip's events in (from, to] ([from, to] right after entering the state), in
// time order. False when an event hid this animator or changed its state: the rest of this
// frame's work belongs to the old state and is dropped.
bool Animator::FireEvents(double from, double to, bool includeFrom) {
    const Clip& clip = *_controller->states[static_cast<std::size_t>(_state)].clip;
    if (clip.events.empty()) return true;
    const std::uint64_t generation = _generation;
    // The open lower end keeps an event from firing twice: one at exactly 1.0 fires on the frame
    // that ends at 1.0, not on the next, which starts there.
    auto due = [&](double at) { return (at > from || (includeFrom && at >= from)) && at <= to; };
    auto fire = [&](const ClipEvent& e) {
        FireEvent(e);
        return IsActive() && _generation == generation;
    };
    const double length = clip.length;
    if (!clip.loop || length <= 0) {
        for (const ClipEvent& e : clip.events)
            if (due(e.time) && !fire(e)) return false;
        return true;
    }
    long long first = static_cast<long long>(std::floor(from / length));
    const long long last = static_cast<long long>(std::floor(to / length));
    // At most the last loops are kept: a step from loop 0 to loop 100 starts at 84.
    first = std::max(first, last - kMaxLoopsPerFrame);
    for (long long k = first; k <= last; ++k) {
        // Event times are shifted into each loop. With length 1 and a step from 0.9 to 2.2, an
        // event at 0.5 is tested at 0.5, 1.5 and 2.5, and fires once, for 1.5.
        const double base = static_cast<double>(k) * length;
        for (const ClipEvent& e : clip.events)
            if (due(base + e.time) && !fire(e)) return false;
    }
    return true;
}

void Animator::FireEvent(const ClipEvent& e) {
    Node& node = GetNode();
    // Holds the node through the loop, even if an operation drops the last other reference to it.
    auto keep = node.shared_from_this();
    bool received = false;
    // By index: an operation may add components to the node.
    for (std::size_t i = 0; i < node.Components().size(); ++i) {
        // A copy, not a reference: the operation may remove the component or make the list
        // reallocate.
        std::shared_ptr<Component> c = node.Components()[i];
        Component& component = *c;
        const TypeInfo* info = TypeRegistry::Find(typeid(component));
        // Every component that knows the operation receives it, not just the first.
        if (!info || !info->FindOperation(e.operation)) continue;
        received = true;
        Scene::Guard(c.get(), e.operation.c_str(),
                     [&] { TypeRegistry::Invoke(*c, e.operation, e.argument); });
    }
    if (!received && !e.warned) {
        // The flag sits in the shared clip, so one animator's warning silences the others that
        // play it.
        e.warned = true;
        const Clip& clip = *_controller->states[static_cast<std::size_t>(_state)].clip;
        Log::Warning("Animation event '" + e.operation + "' of clip " + clip.path + " has no receiver on " +
                     node.Name());
    }
}

void Animator::ApplyPose() {
    const std::uint64_t generation = _generation;
    const Clip& clip = *_controller->states[static_cast<std::size_t>(_state)].clip;
    float t = 0;
    // Wrapped or clamped in double and narrowed afterwards, which keeps precision after long play.
    // At 5 s a looping 2 s clip is sampled at 1 s, a non-looping one at its end.
    if (clip.length > 0)
        t = clip.loop ? static_cast<float>(std::fmod(_time, static_cast<double>(clip.length)))
                      : static_cast<float>(std::min(_time, static_cast<double>(clip.length)));
    float v[kMaxWidth];
    for (Binding& b : _bindings[static_cast<std::size_t>(_state)]) {
        std::shared_ptr<Node> node = b.node.lock();
        if (!node) continue;
        b.track->Sample(t, v);
        switch (b.track->property) {
            case TrackProperty::Position:
                node->SetLocalPosition(glm::vec3(v[0], v[1], v[2]));
                break;
            case TrackProperty::Scale:
                node->SetLocalScale(glm::vec3(v[0], v[1], v[2]));
                break;
            case TrackProperty::Rotation:
                node->SetLocalEulerDegrees(glm::vec3(v[0], v[1], v[2]));
                break;
            case TrackProperty::Shown:
                // The switch-over is at 0.5. The check after it must return, not continue: a
                // controller change during SetShown clears the list this loop is walking.
                node->SetShown(v[0] >= 0.5f);
                // Hiding may have hidden this animator, or its steps may have changed the state.
                if (!IsActive() || _generation != generation) return;
                break;
            case TrackProperty::Field: {
                // The lock keeps the component, and with it b.object, alive during the write.
                std::shared_ptr<Component> c = b.component.lock();
                if (!c) continue;
                if (!b.field->setFloats(b.object, v, b.track->width) && !b.warned) {
                    // Kept per binding, so a mismatch is not logged on every frame.
                    b.warned = true;
                    Log::Warning("Animator on " + GetNode().Name() + ": clip " + clip.path + " track " +
                                 b.track->componentType + "." + b.track->field +
                                 " has too few values for the field");
                }
                break;
            }
        }
    }
}

}  // namespace Engine
