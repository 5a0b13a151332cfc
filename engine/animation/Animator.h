// Animator: plays an animation controller on its node - named parameters, states with clips,
// transitions on parameter conditions, keyframed tracks and clip events.
//
//   auto* anim = node.AddComponent<Engine::Animator>();
//   anim->controller = "Animations/UI/Screen";      // or "controller" in a scene file
//   anim->SetInteger("UIAnimation", 3);            // the matching transition is taken this frame
//   anim->SetTrigger("SpiderRotateIn");
//
// The scene's AnimationSystem advances every shown animator once per frame, after the resumable
// steps and before LateUpdate, by the game clock (or the real clock with unscaledTime). Each frame:
//   1. the state's time advances by dt * speed * state speed, and every clip event passed on the
//      way fires once, in time order (an event at 0 fires on entering the state, one at the length
//      when the end is reached, looping clips fire theirs on each loop);
//   2. transitions are evaluated once: "any state" transitions first, then the current state's;
//      the first one whose conditions all hold (and whose exit time has come) is taken - the switch
//      is instant, the triggers it tests are consumed and the new state's events at 0 fire;
//   3. the tracks of the current state are sampled at its time and written to the nodes.
// Showing the node starts over from the entry state with the parameters at their defaults (unless
// keepStateWhenHidden). A broken controller or clip is logged once and leaves the animator inert.
//
// Controller file (content/Animations/....json):
//   { "parameters": [ { "name": "UIAnimation", "type": "int", "default": 0 },   // int|bool|float|trigger
//                     { "name": "Out", "type": "trigger" } ],
//     "entry": "Idle",                                  // optional, default the first state
//     "states": [
//       { "name": "Idle" },                             // no clip: an empty state (length 0)
//       { "name": "Enter", "clip": "Animations/UI/Enter", "speed": 1,   // clip: a path or a clip object
//         "transitions": [ { "to": "Idle", "exitTime": 1.0 } ] } ],
//     "anyState": [
//       { "to": "Enter", "conditions": [ { "parameter": "UIAnimation", "mode": "equals", "value": 3 } ],
//         "canTransitionToSelf": false } ] }         // default false: never restarts the current state
// Condition modes: int "equals" | "notEquals" | "greater" | "less" (integer "value"); float
// "greater" | "less"; bool "true" | "false"; trigger "trigger" (may be left out). A transition
// needs at least one condition or an "exitTime" (a fraction of the clip length: 1 = the end; on a
// looping clip a fraction below 1 is met once per loop, when playback passes it).
//
// Clip file:
//   { "length": 1.0,                                    // optional: default the last key or event
//     "loop": false,
//     "tracks": [
//       { "path": "Panel/Title", "property": "position", "keys": [ { "time": 0, "value": [0, -50, 0] },
//                                                                 { "time": 0.5, "value": [0, 0, 0] } ] },
//       { "path": "", "property": "shown", "keys": [ { "time": 0, "value": true } ] },      // step
//       { "path": "Panel", "property": "Image.color", "keys": [ { "time": 0, "value": [1, 1, 1, 0] } ] } ],
//     "events": [ { "time": 1.0, "operation": "OnAnimationFinished" },
//                 { "time": 1.0, "operation": "CallMainMenu", "argument": false } ] }
// Track properties: "position", "scale" (3 numbers), "rotation" (3 numbers, Euler degrees),
// "shown" (true/false, no interpolation), "<ComponentType>.<field>" (a numeric field of a component
// on the target node: a number or an array of up to 16). Values are interpolated linearly and held
// before the first and after the last key. "path" names the target below the animator's node by
// child names ("" is the node itself). Events call the named operation, with the optional bool,
// int, float or text argument, on every component of the animator's own node that has it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationData.h"
#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

class AnimationSystem;

class Animator : public Behaviour<Animator> {
public:
    // Settings (content fields).
    std::string controller;     // content path of the controller
    bool unscaledTime = false;  // advance by the real clock (plays while the time scale is 0)
    float speed = 1;            // playback speed of every state; 0 holds the pose
    bool keepStateWhenHidden = false;

    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;

    static void Describe(TypeBuilder<Animator>& t);

    // --- parameters (an unknown name or a parameter of another type logs a warning) ---
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name);
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name);

    // --- playback ---
    // Switching an animator off holds its current pose; nothing advances until it is switched on.
    void SetEnabled(bool enabled) { _enabled = enabled; }
    bool IsEnabled() const { return _enabled; }
    void SetSpeed(float s) { speed = s; }
    float Speed() const { return speed; }
    // Jumps to a state by name, from its start (a warning if there is no such state).
    void Play(std::string_view state);
    // Uses another controller from now on (loaded at once; starts at its entry state).
    void SetController(const std::string& path);
    // Uses a controller already in memory (tools and tests).
    void UseController(std::shared_ptr<const Controller> loaded);
    // The current state's name ("" before the first frame or when inert).
    std::string_view CurrentState() const;
    bool IsInState(std::string_view state) const { return CurrentState() == state; }
    // Time in the current state as a fraction of its clip's length (1 for an empty state).
    float NormalizedTime() const;
    // True when the controller or one of its clips could not be loaded; the animator then does nothing.
    bool IsInert();
    const std::string& LoadError() const { return _loadError; }

    // Advances playback by dt seconds of its clock; the AnimationSystem calls it once per frame.
    void Advance(float dt);

    void Awake() override;
    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

private:
    friend class AnimationSystem;

    struct ParamValue {
        int i = 0;
        float f = 0;
        bool b = false;
    };
    // One track resolved to what it writes.
    struct Binding {
        const Track* track = nullptr;
        std::weak_ptr<Node> node;
        std::weak_ptr<Component> component;  // Field tracks
        void* object = nullptr;              // the component as its registered type
        const FieldInfo* field = nullptr;
        bool warned = false;
    };

    bool EnsureLoaded();
    void ResetParameters();
    void Bind();
    void Enter(std::uint32_t state);
    bool ConditionsHold(const Transition& t) const;
    bool ExitTimeReached(const Transition& t) const;
    bool EvaluateTransitions();
    bool FireEvents(double from, double to, bool includeFrom);
    void FireEvent(const ClipEvent& e);
    void ApplyPose();
    ParamValue* Param(std::string_view name, ParameterType type, const char* op);

    std::shared_ptr<const Controller> _controller;
    std::string _loadedPath;
    std::string _loadError;
    bool _loadTried = false;
    bool _enabled = true;
    bool _boundOnce = false;
    bool _needsBind = false;
    std::vector<ParamValue> _params;
    std::vector<std::vector<Binding>> _bindings;  // per state
    std::int32_t _state = -1;
    double _time = 0;  // seconds into the state, not wrapped or clamped
    double _previousTime = 0;
    bool _fromStart = false;        // the events at time 0 are still to fire
    std::uint64_t _generation = 0;  // bumped on every state change, so event callbacks can tell
    AnimationSystem* _system = nullptr;
    std::int32_t _slot = -1;
};

// Registers the "Animator" component type for content files (also done at start-up when linked).
void RegisterAnimationTypes();

}  // namespace Engine
