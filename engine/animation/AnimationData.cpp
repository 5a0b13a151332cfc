/*
 * Turns JSON descriptions of animation clips and state-machine controllers into checked objects,
 * keeps loaded ones in a cache, and samples clip tracks at a given time. A load looks in the cache
 * first, then reads the JSON and hands it to a parser, which walks it with a Reader that knows the
 * current key path and throws a ContentError at the first problem. Controllers refer to parameters
 * and states by index, so those lists are filled before anything that points into them. Clips
 * named by a controller go through the same cache, while clips written inline belong to that
 * controller alone. Sampling relies on what the parser enforces: at least one key per track,
 * ascending times and a fixed number of values per key.
 */
#include "engine/animation/AnimationData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "engine/content/Content.h"

namespace Engine {
namespace {

// Walks a JSON document keeping the path of keys, so every complaint says where it is.
class Reader {
public:
    // The file name is used in error messages only; the Reader opens nothing itself.
    explicit Reader(std::string file) : _file(std::move(file)) {}

    // Throws with the path as it stands now, so callers open a Scope first to point at the exact
    // key. Code after a call can count on the check having passed.
    [[noreturn]] void Fail(const std::string& expected) const {
        throw ContentError(_file, JsonPath(), expected);
    }
    const std::string& File() const { return _file; }

    // Gives for example "/states/0/clip", and an empty text at the root of the document.
    std::string JsonPath() const {
        std::string p;
        for (const auto& part : _path) p += "/" + part;
        return p;
    }

    // Adds one key to the path for its own lifetime. The destructor also runs when an exception
    // passes through, which is harmless to the report because the error took its path text before
    // that. Scopes must be named variables, as a temporary would drop its key at once.
    struct Scope {
        Reader& r;
        Scope(Reader& reader, std::string key) : r(reader) { r._path.push_back(std::move(key)); }
        ~Scope() { r._path.pop_back(); }
    };

    // Unknown keys are refused, so a misspelt optional key is reported rather than silently
    // ignored. A "comment" key is accepted in each object checked here.
    void ExpectObject(const Json& j, std::initializer_list<const char*> allowed) {
        if (!j.is_object()) Fail("an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "comment") continue;
            bool known =
                std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; });
            if (!known) {
                std::string list;
                for (const char* k : allowed) list += (list.empty() ? "" : ", ") + std::string(k);
                // Puts the unknown key into the path, so the error names it, while the message
                // lists the keys that are allowed.
                Scope s(*this, it.key());
                Fail("one of the keys " + list);
            }
        }
    }

    // The fallback is used only if the key is absent; a null or a number under it is an error. A
    // missing key is reported at the object, a wrong type at the key itself.
    std::string Text(const Json& obj, const char* key, bool required, std::string fallback = {}) {
        if (!obj.contains(key)) {
            if (required) Fail(std::string("a \"") + key + "\" text");
            return fallback;
        }
        Scope s(*this, key);
        const Json& v = obj[key];
        if (!v.is_string()) Fail("a text");
        return v.get<std::string>();
    }

    // An empty fallback makes the key required, which is how callers ask for a mandatory number.
    float Number(const Json& obj, const char* key, std::optional<float> fallback) {
        if (!obj.contains(key)) {
            if (!fallback) Fail(std::string("a \"") + key + "\" number");
            return *fallback;
        }
        Scope s(*this, key);
        return Number(obj[key]);
    }

    float Number(const Json& v) {
        if (!v.is_number()) Fail("a number");
        double d = v.get<double>();
        // Checked as a double before the cast, because converting a value outside float's range is
        // undefined. 1e39 is refused here.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) Fail("a finite number");
        return static_cast<float>(d);
    }

    int Integer(const Json& v) {
        if (!v.is_number_integer()) Fail("an integer");
        // Large unsigned values are checked first, since reading them as long long could wrap:
        // 18446744073709551615 would turn into -1 and pass the range check below. A value such as
        // 2.0 already failed above, because it is not stored as an integer.
        if (v.is_number_unsigned() &&
            v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
            Fail("an integer in range");
        long long x = v.get<long long>();
        if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
            Fail("an integer in range");
        return static_cast<int>(x);
    }

    bool Bool(const Json& obj, const char* key, bool fallback) {
        if (!obj.contains(key)) return fallback;
        Scope s(*this, key);
        if (!obj[key].is_boolean()) Fail("true or false");
        return obj[key].get<bool>();
    }

    // Returns a pointer into obj, so the document must outlive its use. It is null only when an
    // optional key is missing, so callers that pass required as true need no null check. The key's
    // Scope ends on return, so callers open their own before going through the elements.
    const Json* Array(const Json& obj, const char* key, bool required) {
        if (!obj.contains(key)) {
            if (required) Fail(std::string("a \"") + key + "\" array");
            return nullptr;
        }
        Scope s(*this, key);
        if (!obj[key].is_array()) Fail("an array");
        return &obj[key];
    }

private:
    std::string _file;
    std::vector<std::string> _path;
};

// LoadCached fills in exactly one of the two: the parsed value, or the error that the load ended
// with.
template <class T>
struct CacheEntry {
    std::shared_ptr<const T> value;
    std::optional<ContentError> error;
};

// Clips and controllers have separate maps, so one path may be used for both. Loading a controller
// can add clips without touching the controller map.
struct Cache {
    std::unordered_map<std::string, CacheEntry<Controller>> controllers;
    std::unordered_map<std::string, CacheEntry<Clip>> clips;
};

// Created on first use and kept until the program ends. No lock guards it, so loads and ClearCache
// must not run on several threads at once.
Cache& TheCache() {
    static Cache cache;
    return cache;
}

// The most numbers one key of a field track may hold. The error text in ReadClip spells out 16, so
// change both together.
constexpr std::uint32_t kMaxFieldWidth = 16;

// ---- clips -------------------------------------------------------------------------------

std::shared_ptr<Clip> ReadClip(Reader& r, const Json& j, const std::string& path) {
    r.ExpectObject(j, {"length", "loop", "tracks", "events"});
    auto clip = std::make_shared<Clip>();
    clip->path = path;
    clip->loop = r.Bool(j, "loop", false);

    // The latest key or event time seen so far. It becomes the clip's length when the file gives
    // none, and the lower limit for a given length.
    float latest = 0;
    if (const Json* tracks = r.Array(j, "tracks", false)) {
        Reader::Scope st(r, "tracks");
        for (std::size_t i = 0; i < tracks->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            const Json& tj = (*tracks)[i];
            r.ExpectObject(tj, {"path", "property", "keys"});
            Track t;
            t.path = r.Text(tj, "path", false);
            std::string property = r.Text(tj, "property", true);
            if (property == "position") {
                t.property = TrackProperty::Position;
            } else if (property == "scale") {
                t.property = TrackProperty::Scale;
            } else if (property == "rotation") {
                t.property = TrackProperty::Rotation;
            } else if (property == "shown") {
                t.property = TrackProperty::Shown;
                // Shown is stored as a single number, 1 for visible and 0 for hidden, which lets
                // Sample treat it like any other value.
                t.width = 1;
            } else {
                // Splits at the first dot, so "Light.color.r" means component "Light" and field
                // "color.r". Texts with nothing before or after that dot, such as ".x" or
                // "Light.", are refused.
                std::size_t dot = property.find('.');
                if (dot == std::string::npos || dot == 0 || dot + 1 == property.size()) {
                    // The Scope opened inside Text has already closed, so the key is added again
                    // to make the error point at it.
                    Reader::Scope sp(r, "property");
                    r.Fail("\"position\", \"scale\", \"rotation\", \"shown\" or \"<ComponentType>.<field>\"");
                }
                t.property = TrackProperty::Field;
                t.componentType = property.substr(0, dot);
                t.field = property.substr(dot + 1);
                t.width = 0;  // taken from the first key
            }

            const Json* keys = r.Array(tj, "keys", true);
            Reader::Scope sk(r, "keys");
            // Sample reads a key without checking that one exists, so an empty list must not get
            // past here.
            if (keys->empty()) r.Fail("at least one key");
            for (std::size_t k = 0; k < keys->size(); ++k) {
                Reader::Scope sks(r, std::to_string(k));
                const Json& kj = (*keys)[k];
                r.ExpectObject(kj, {"time", "value"});
                float time = r.Number(kj, "time", std::nullopt);
                if (time < 0) r.Fail("a key time of 0 or more");
                // Sample searches the times by halves and needs them in ascending order. Equal
                // times are allowed and make a jump: with two keys at 1, sampling at exactly 1
                // gives the second one.
                if (!t.times.empty() && time < t.times.back()) r.Fail("key times in ascending order");
                t.times.push_back(time);
                latest = std::max(latest, time);
                if (!kj.contains("value")) r.Fail("a \"value\"");
                Reader::Scope sv(r, "value");
                const Json& v = kj["value"];
                if (t.property == TrackProperty::Shown) {
                    // Accepts true and false as well as numbers, where 0.5 or more means shown.
                    // The stored value is 0 or 1 either way.
                    if (v.is_boolean())
                        t.values.push_back(v.get<bool>() ? 1.0f : 0.0f);
                    else
                        t.values.push_back(r.Number(v) >= 0.5f ? 1.0f : 0.0f);
                    continue;
                }
                // A bare number counts as width 1, like an array with one element.
                std::uint32_t width = v.is_array() ? static_cast<std::uint32_t>(v.size()) : 1;
                // The first key fixes the width of a field track. The limit check keeps it from
                // staying 0, so an empty array is refused and this branch runs once per track.
                if (t.property == TrackProperty::Field && t.width == 0) {
                    if (width < 1 || width > kMaxFieldWidth)
                        r.Fail("a number or an array of 1 to 16 numbers");
                    t.width = width;
                }
                // Every key must have as many numbers as the track's width, or Sample's offsets
                // would point into the wrong key. For a track of width 1, both 3 and [3] are
                // accepted and store the same value.
                if (width != t.width || (t.width > 1 && !v.is_array()))
                    r.Fail(t.width == 1 ? std::string("a number")
                                        : "an array of " + std::to_string(t.width) + " numbers");
                // Values go into one flat list: element e of key k sits at k * width + e. Sample
                // uses the same formula.
                if (v.is_array()) {
                    for (std::size_t e = 0; e < v.size(); ++e) {
                        Reader::Scope se(r, std::to_string(e));
                        t.values.push_back(r.Number(v[e]));
                    }
                } else {
                    t.values.push_back(r.Number(v));
                }
            }
            clip->tracks.push_back(std::move(t));
        }
    }

    if (const Json* events = r.Array(j, "events", false)) {
        Reader::Scope se(r, "events");
        for (std::size_t i = 0; i < events->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            const Json& ej = (*events)[i];
            r.ExpectObject(ej, {"time", "operation", "argument"});
            ClipEvent e;
            e.time = r.Number(ej, "time", std::nullopt);
            // Events may be listed in any order, unlike keys, but not before the start of the
            // clip.
            if (e.time < 0) {
                Reader::Scope s(r, "time");
                r.Fail("a time of 0 or more");
            }
            latest = std::max(latest, e.time);
            e.operation = r.Text(ej, "operation", true);
            if (e.operation.empty()) r.Fail("a non-empty \"operation\"");
            if (ej.contains("argument")) {
                Reader::Scope sa(r, "argument");
                const Json& a = ej["argument"];
                // The integer test comes before the general number test, which would also match
                // integers. So 2 is kept as an int and 2.0 as a float. A null is refused; leaving
                // the key out keeps the event's default argument.
                if (a.is_boolean())
                    e.argument = a.get<bool>();
                else if (a.is_number_integer())
                    e.argument = r.Integer(a);
                else if (a.is_number())
                    e.argument = r.Number(a);
                else if (a.is_string())
                    e.argument = a.get<std::string>();
                else
                    r.Fail("a bool, number or text argument");
            }
            clip->events.push_back(std::move(e));
        }
        // Puts events in time order for whoever plays the clip. The sort is stable, so events at
        // the same time keep their order from the file.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    }

    // With the last key at 1.5, a length of 1 is refused, 2 is accepted, and leaving it out gives
    // 1.5. A clip with no keys and no events gets a length of 0 by default.
    if (j.contains("length")) {
        clip->length = r.Number(j, "length", std::nullopt);
        Reader::Scope s(r, "length");
        if (clip->length < 0) r.Fail("a length of 0 or more");
        // A key or event after the end could never be reached.
        if (latest > clip->length)
            r.Fail("a length of at least " + std::to_string(latest) + " (the last key or event)");
    } else {
        clip->length = latest;
    }
    return clip;
}

// ---- controllers -------------------------------------------------------------------------

ParameterType ReadParameterType(Reader& r, const std::string& t) {
    if (t == "int") return ParameterType::Int;
    if (t == "bool") return ParameterType::Bool;
    if (t == "float") return ParameterType::Float;
    if (t == "trigger") return ParameterType::Trigger;
    // Reached only for an unknown word. Text has already returned, so "type" is put back into the
    // path. Fail does not return, which is why nothing follows it.
    Reader::Scope s(r, "type");
    r.Fail("\"int\", \"bool\", \"float\" or \"trigger\"");
}

// Needs the controller's parameters to be complete, as the name is turned into an index and the
// parameter's type decides which modes are allowed.
Condition ReadCondition(Reader& r, const Json& cj, const Controller& c) {
    r.ExpectObject(cj, {"parameter", "mode", "value"});
    std::string name = r.Text(cj, "parameter", true);
    int index = c.FindParameter(name);
    if (index < 0) {
        Reader::Scope s(r, "parameter");
        r.Fail("a declared parameter (\"" + name + "\" is not one)");
    }
    Condition cond;
    // The condition keeps a position in the parameter list, not a name, so that list must not be
    // reordered afterwards.
    cond.parameter = static_cast<std::uint32_t>(index);
    const ParameterType type = c.parameters[cond.parameter].type;
    // A trigger has only one mode, so it may be left out there; the other types must name one.
    std::string mode = r.Text(cj, "mode", type != ParameterType::Trigger, "trigger");

    // Ends in Fail and so never returns. In the chains below, control passes the last else only
    // when a mode was matched.
    auto badMode = [&](const char* allowed) {
        Reader::Scope s(r, "mode");
        r.Fail(std::string(allowed) + " for the parameter \"" + name + "\"");
    };
    // Called for int and float conditions only. Bool and trigger conditions say everything in
    // their mode, and a "value" given with them is accepted but not read.
    auto value = [&]() -> const Json& {
        if (!cj.contains("value")) r.Fail("a \"value\" to compare with");
        return cj["value"];
    };
    switch (type) {
        case ParameterType::Int:
            if (mode == "equals")
                cond.mode = ConditionMode::Equals;
            else if (mode == "notEquals")
                cond.mode = ConditionMode::NotEquals;
            else if (mode == "greater")
                cond.mode = ConditionMode::Greater;
            else if (mode == "less")
                cond.mode = ConditionMode::Less;
            else
                badMode("\"equals\", \"notEquals\", \"greater\" or \"less\"");
            {
                const Json& v = value();
                Reader::Scope s(r, "value");
                cond.intValue = r.Integer(v);
            }
            break;
        // Floats can only be compared as greater or less; equality is offered for ints alone.
        case ParameterType::Float:
            if (mode == "greater")
                cond.mode = ConditionMode::Greater;
            else if (mode == "less")
                cond.mode = ConditionMode::Less;
            else
                badMode("\"greater\" or \"less\"");
            {
                const Json& v = value();
                Reader::Scope s(r, "value");
                cond.floatValue = r.Number(v);
            }
            break;
        case ParameterType::Bool:
            if (mode == "true")
                cond.mode = ConditionMode::True;
            else if (mode == "false")
                cond.mode = ConditionMode::False;
            else
                badMode("\"true\" or \"false\"");
            break;
        case ParameterType::Trigger:
            if (mode != "trigger") badMode("\"trigger\"");
            cond.mode = ConditionMode::Trigger;
            break;
    }
    return cond;
}

// Needs the parameters and all state names to be in the controller already. It serves both a
// state's own transitions and those that start from any state.
Transition ReadTransition(Reader& r, const Json& tj, const Controller& c, bool fromAnyState) {
    // Only a transition from any state may carry "canTransitionToSelf"; elsewhere the key is
    // refused as unknown.
    if (fromAnyState)
        r.ExpectObject(tj, {"to", "conditions", "exitTime", "canTransitionToSelf"});
    else
        r.ExpectObject(tj, {"to", "conditions", "exitTime"});
    Transition t;
    std::string to = r.Text(tj, "to", true);
    int target = c.FindState(to);
    if (target < 0) {
        Reader::Scope s(r, "to");
        r.Fail("the name of a state (\"" + to + "\" is not one)");
    }
    t.target = static_cast<std::uint32_t>(target);
    if (const Json* conds = r.Array(tj, "conditions", false)) {
        Reader::Scope sc(r, "conditions");
        for (std::size_t i = 0; i < conds->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            t.conditions.push_back(ReadCondition(r, (*conds)[i], c));
        }
    }
    if (tj.contains("exitTime")) {
        // A separate flag is needed because 0 is a valid exit time and could not stand for "none".
        t.hasExitTime = true;
        t.exitTime = r.Number(tj, "exitTime", std::nullopt);
        if (t.exitTime < 0) {
            Reader::Scope s(r, "exitTime");
            r.Fail("an exit time of 0 or more");
        }
    }
    // Such a transition would fire every frame: certainly a mistake in the file.
    if (t.conditions.empty() && !t.hasExitTime) r.Fail("at least one condition or an \"exitTime\"");
    // From any state, going back to the current state has to be asked for. A state's own
    // transition that names itself as target is taken as intended, so it is allowed.
    t.canTransitionToSelf = fromAnyState ? r.Bool(tj, "canTransitionToSelf", false) : true;
    return t;
}

// The order of the steps matters: parameters, then state names, then the states' transitions, then
// the entry and the any-state transitions. Each step looks up names that an earlier one has
// stored.
std::shared_ptr<Controller> ReadController(Reader& r, const Json& j, const std::string& path) {
    r.ExpectObject(j, {"parameters", "states", "entry", "anyState"});
    auto c = std::make_shared<Controller>();
    c->path = path;

    if (const Json* params = r.Array(j, "parameters", false)) {
        Reader::Scope sp(r, "parameters");
        for (std::size_t i = 0; i < params->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            const Json& pj = (*params)[i];
            r.ExpectObject(pj, {"name", "type", "default"});
            ParameterDef p;
            p.name = r.Text(pj, "name", true);
            if (p.name.empty()) r.Fail("a non-empty \"name\"");
            // Names must be unique because FindParameter returns the first match, so a second one
            // with the same name could never be reached.
            if (c->FindParameter(p.name) >= 0)
                r.Fail("a parameter name used once (\"" + p.name + "\" is repeated)");
            p.type = ReadParameterType(r, r.Text(pj, "type", true));
            if (pj.contains("default")) {
                Reader::Scope sd(r, "default");
                const Json& d = pj["default"];
                // The default must fit the parameter's own type: an int refuses 1.5, while a float
                // takes 1 or 1.5. A trigger takes true or false, like a bool.
                switch (p.type) {
                    case ParameterType::Int:
                        p.defaultInt = r.Integer(d);
                        break;
                    case ParameterType::Float:
                        p.defaultFloat = r.Number(d);
                        break;
                    case ParameterType::Bool:
                    case ParameterType::Trigger:
                        if (!d.is_boolean()) r.Fail("true or false");
                        p.defaultBool = d.get<bool>();
                        break;
                }
            }
            c->parameters.push_back(std::move(p));
        }
    }

    const Json* states = r.Array(j, "states", true);
    {
        Reader::Scope ss(r, "states");
        if (states->empty()) r.Fail("at least one state");
        // Names first, so transitions may point at states listed after them.
        for (std::size_t i = 0; i < states->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            const Json& sj = (*states)[i];
            // "transitions" is allowed here but read in the second pass, when all the names are
            // known.
            r.ExpectObject(sj, {"name", "clip", "speed", "transitions"});
            StateDef s;
            s.name = r.Text(sj, "name", true);
            if (s.name.empty()) r.Fail("a non-empty \"name\"");
            if (c->FindState(s.name) >= 0) r.Fail("a state name used once (\"" + s.name + "\" is repeated)");
            s.speed = r.Number(sj, "speed", 1.0f);
            // A speed of 0 is allowed; negative ones are not.
            if (s.speed < 0) {
                Reader::Scope sp(r, "speed");
                r.Fail("a speed of 0 or more");
            }
            // A missing or null clip becomes an empty one, so every state has a clip object and
            // its users need no null check. For controller "hero" and state "Idle" its path is
            // "hero#Idle".
            if (!sj.contains("clip") || sj["clip"].is_null()) {
                auto empty = std::make_shared<Clip>();
                empty->path = path + "#" + s.name;
                s.clip = std::move(empty);
            } else {
                Reader::Scope sc(r, "clip");
                const Json& cj = sj["clip"];
                if (cj.is_string()) {
                    try {
                        // The clip comes from the shared cache, so states and controllers that
                        // name the same path share one object.
                        s.clip = AnimationLibrary::LoadClip(cj.get<std::string>());
                    } catch (const ContentError& e) {
                        // The clip's own error names the clip file. Wrapping it also tells which
                        // state of this controller asked for it.
                        r.Fail("a loadable clip (" + std::string(e.what()) + ")");
                    }
                } else if (cj.is_object()) {
                    // Read with the same Reader, so errors give this controller's file and a path
                    // such as "/states/0/clip/tracks/1". Inline clips are not put into the clip
                    // cache.
                    s.clip = ReadClip(r, cj, path + "#" + s.name);
                } else {
                    r.Fail("a clip path or a clip object");
                }
            }
            c->states.push_back(std::move(s));
        }
        // The first pass added one state per array element in order, so index i means the same
        // state in both lists.
        for (std::size_t i = 0; i < states->size(); ++i) {
            Reader::Scope si(r, std::to_string(i));
            if (const Json* ts = r.Array((*states)[i], "transitions", false)) {
                Reader::Scope st(r, "transitions");
                for (std::size_t k = 0; k < ts->size(); ++k) {
                    Reader::Scope sk(r, std::to_string(k));
                    c->states[i].transitions.push_back(ReadTransition(r, (*ts)[k], *c, false));
                }
            }
        }
    }

    // Without this key the entry index keeps the default of Controller.
    if (j.contains("entry")) {
        std::string entry = r.Text(j, "entry", true);
        int index = c->FindState(entry);
        if (index < 0) {
            Reader::Scope s(r, "entry");
            r.Fail("the name of a state (\"" + entry + "\" is not one)");
        }
        c->entry = static_cast<std::uint32_t>(index);
    }

    if (const Json* any = r.Array(j, "anyState", false)) {
        Reader::Scope sa(r, "anyState");
        for (std::size_t k = 0; k < any->size(); ++k) {
            Reader::Scope sk(r, std::to_string(k));
            c->anyStateTransitions.push_back(ReadTransition(r, (*any)[k], *c, true));
        }
    }
    return c;
}

template <class T, class Parse>
std::shared_ptr<const T> LoadCached(std::unordered_map<std::string, CacheEntry<T>>& cache,
                                    const std::string& path, Parse parse) {
    // Failures are remembered too: asking again for a bad file throws the same error without
    // reading it again, until ClearCache is called.
    if (auto it = cache.find(path); it != cache.end()) {
        if (it->second.error) throw *it->second.error;
        return it->second.value;
    }
    try {
        Json j = Content::ReadJson(path);
        std::shared_ptr<const T> value = parse(j);
        // The entry is added only after parsing has succeeded, so a load that is still running
        // leaves no half-filled entry behind.
        cache[path].value = value;
        return value;
    } catch (const ContentError& e) {
        // Only content errors are stored. Other exceptions pass through uncached, and the next
        // call tries again.
        cache[path].error = e;
        throw;
    }
}

}  // namespace

// The caller provides room for width floats in out, and the track must have at least one key.
// Times outside the keys give the nearest end key.
void Track::Sample(float t, float* out) const {
    const std::size_t n = times.size();
    // First key after t; the pair around t is (i-1, i).
    std::size_t i = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    if (i == 0 || property == TrackProperty::Shown || i == n) {
        // No blending in these cases: the last key at or before t holds, or the first key if t
        // comes before all of them. With times 0, 1, 2, t = -1 uses key 0 and t = 2 uses key 2; a
        // shown track at 1.5 uses key 1.
        std::size_t k = i == 0 ? 0 : i - 1;
        for (std::uint32_t e = 0; e < width; ++e) out[e] = values[k * width + e];
        return;
    }
    const float t0 = times[i - 1], t1 = times[i];
    // Here t lies at or after t0 and before t1. Between a key of 10 at time 1 and one of 20 at
    // time 3, t = 1.5 gives f = 0.25 and a result of 12.5.
    const float f = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
    const float* a = &values[(i - 1) * width];
    const float* b = &values[i * width];
    // Each element is blended in a straight line on its own, for rotation as well.
    for (std::uint32_t e = 0; e < width; ++e) out[e] = a[e] + (b[e] - a[e]) * f;
}

// Returns the position in the list or -1. While a file is being read it searches the parameters
// stored so far, which is how repeated names are found.
int Controller::FindParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Works like FindParameter, and returns the index that transitions and the entry store.
int Controller::FindState(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// The path serves as cache key and is passed on to the parser, which builds the error file name
// and the names of inline clips from it.
std::shared_ptr<const Controller> AnimationLibrary::LoadController(const std::string& path) {
    return LoadCached(TheCache().controllers, path, [&](const Json& j) { return ParseController(j, path); });
}

std::shared_ptr<const Clip> AnimationLibrary::LoadClip(const std::string& path) {
    return LoadCached(TheCache().clips, path, [&](const Json& j) { return ParseClip(j, path); });
}

// Parses JSON already in memory and does not store the controller in the cache. Clips it names by
// path are still loaded through the cache.
std::shared_ptr<const Controller> AnimationLibrary::ParseController(const Json& j, const std::string& path) {
    Reader r(path + ".json");
    return ReadController(r, j, path);
}

std::shared_ptr<const Clip> AnimationLibrary::ParseClip(const Json& j, const std::string& path) {
    Reader r(path + ".json");
    return ReadClip(r, j, path);
}

// Drops the cache's own references and the remembered errors, so files are read again at the next
// load. Objects still held elsewhere stay alive unchanged, and a controller keeps the clips it was
// built with.
void AnimationLibrary::ClearCache() {
    TheCache().controllers.clear();
    TheCache().clips.clear();
}

}  // namespace Engine
