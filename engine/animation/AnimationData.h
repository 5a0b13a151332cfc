// Animation data shared by every animator that uses it: controllers (parameters, states,
// transitions) and clips (keyframed tracks, events), read from JSON under content/ and cached by
// path. The file format is described at the top of Animator.h.
//
// Everything here is immutable once loaded, except the once-only warning flags of clip events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ContentError.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

enum class ParameterType : std::uint8_t { Int, Bool, Float, Trigger };

struct ParameterDef {
    std::string name;
    ParameterType type = ParameterType::Int;
    int defaultInt = 0;
    bool defaultBool = false;
    float defaultFloat = 0;
};

enum class ConditionMode : std::uint8_t { Equals, NotEquals, Greater, Less, True, False, Trigger };

struct Condition {
    std::uint32_t parameter = 0;  // index into Controller::parameters
    ConditionMode mode = ConditionMode::Trigger;
    int intValue = 0;
    float floatValue = 0;
};

struct Transition {
    std::uint32_t target = 0;  // index into Controller::states
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 0;  // fraction of the clip's length; above 1 means later loops
    // Only for "any state" transitions: whether it may restart the state that is already playing.
    bool canTransitionToSelf = false;
};

enum class TrackProperty : std::uint8_t { Position, Scale, Rotation, Shown, Field };

struct Track {
    std::string path;  // node below the animator's node ("" is the node itself)
    TrackProperty property = TrackProperty::Position;
    std::string componentType;  // Field tracks: registered component type name
    std::string field;          // Field tracks: numeric field of that type
    std::uint32_t width = 3;    // floats per key
    std::vector<float> times;   // ascending
    std::vector<float> values;  // times.size() * width

    // Linear between keys, clamped at both ends (Shown: the last key at or before t).
    void Sample(float t, float* out) const;
};

struct ClipEvent {
    float time = 0;
    std::string operation;
    OpArg argument;
    mutable bool warned = false;  // "no receiver" is reported once per clip event
};

struct Clip {
    std::string path;  // content path, or "<controller>#<state>" for clips written inline
    float length = 0;
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<ClipEvent> events;  // sorted by time, stable
};

struct StateDef {
    std::string name;
    std::shared_ptr<const Clip> clip;  // never null: an empty state has an empty clip
    float speed = 1;
    std::vector<Transition> transitions;
};

struct Controller {
    std::string path;
    std::vector<ParameterDef> parameters;
    std::vector<StateDef> states;
    std::vector<Transition> anyStateTransitions;
    std::uint32_t entry = 0;

    int FindParameter(std::string_view name) const;
    int FindState(std::string_view name) const;
};

class AnimationLibrary {
public:
    // Loaded once per path and shared; a failed load is remembered too, so a broken file is read
    // and reported once. Both throw ContentError naming the file and the JSON path.
    static std::shared_ptr<const Controller> LoadController(const std::string& path);
    static std::shared_ptr<const Clip> LoadClip(const std::string& path);

    // From JSON already in memory (tests and tools); not cached.
    static std::shared_ptr<const Controller> ParseController(const Json& j, const std::string& path);
    static std::shared_ptr<const Clip> ParseClip(const Json& j, const std::string& path);

    static void ClearCache();
};

}  // namespace Engine
