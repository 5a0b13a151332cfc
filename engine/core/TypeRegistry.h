// TypeRegistry: what the content files may name - component types, plain record types (tuning
// assets, table entries) and enumerations - with their fields and named operations.
//
//   class SceneService : public Engine::Behaviour<SceneService> {
//   public:
//       float loadingDelay = 6;
//       void CallGame();
//       static void Describe(Engine::TypeBuilder<SceneService>& t) {
//           t.Field("loadingDelay", &SceneService::loadingDelay);
//           t.Operation("CallGame", &SceneService::CallGame);
//       }
//   };
//   Engine::TypeRegistry::RegisterComponent<SceneService>("SceneService");
//
// Fields are loaded from JSON (numbers, texts, vectors, lists, nested records, enumerations by name
// or index, node and component references by path, assets by path) and may be driven by animation
// tracks when numeric. Operations take no argument or one bool, int, float or text; clip events and
// button bindings call them by name.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ContentError.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"

namespace Engine {

using Json = nlohmann::json;
using OpArg = std::variant<std::monostate, bool, int, float, std::string>;

// The loader's side of field loading: where we are (for error messages) and what it resolves later.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Must not return: callers go on to use the very value they have just rejected, as LoadRecord
    // does with a null info. An implementation has to leave by other means, such as throwing.
    [[noreturn]] virtual void Fail(const std::string& expected) = 0;
    virtual void Push(const std::string& key) = 0;
    virtual void Pop() = 0;
    // Node references are resolved once the whole file is built: path from the file's root node.
    virtual void DeferNode(std::string path, std::function<void(Node*)> assign) = 0;
    virtual std::shared_ptr<void> LoadAsset(std::type_index type, const std::string& path) = 0;

    // Keeps Push and Pop paired, also when an exception leaves the block, so the location in
    // messages matches the nesting of the value being loaded.
    struct Scope {
        LoadContext& ctx;
        Scope(LoadContext& c, const std::string& key) : ctx(c) { ctx.Push(key); }
        ~Scope() { ctx.Pop(); }
    };
};

// One member of a described type with its C++ type erased; the void* must point to the object of
// the described type, not to the member. An empty remap or setFloats means the field does not
// support that use, so test it before calling.
struct FieldInfo {
    std::string name;
    std::function<void(void*, const Json&, LoadContext&)> load;
    std::function<void(void*, const CloneMap&)> remap;                // only for reference fields
    std::function<bool(void*, const float*, std::size_t)> setFloats;  // only for numeric fields
};

struct OperationInfo {
    std::string name;
    std::function<void(void*, const OpArg&)> call;
};

// Describes a component, a record or an enumeration; which of the functions and lists are filled
// tells the kinds apart. The registration templates insert it first and let Describe add fields
// and operations to the stored copy.
struct TypeInfo {
    std::string name;
    // std::type_index has no default constructor, so a placeholder type is needed until
    // registration sets the real one.
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Component>()> createComponent;  // components only
    std::function<void*(Component*)> fromComponent;               // components only
    std::function<std::shared_ptr<void>()> createRecord;          // records only
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<std::pair<std::string, long long>> enumValues;  // enumerations only

    const FieldInfo* FindField(std::string_view n) const;
    const OperationInfo* FindOperation(std::string_view n) const;
};

class TypeRegistry {
public:
    template <class T>
    static TypeInfo& RegisterComponent(const std::string& name);
    template <class T>
    static TypeInfo& RegisterRecord(const std::string& name);
    template <class E>
    static TypeInfo& RegisterEnum(const std::string& name,
                                  std::vector<std::pair<std::string, long long>> values);

    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    // Registered name, else the class name without namespaces.
    static std::string NameOf(std::type_index type);
    template <class T>
    static std::string NameOf() {
        return NameOf(typeid(T));
    }

    static void LoadRecord(std::type_index type, void* object, const Json& j, LoadContext& ctx);
    static void LoadEnum(std::type_index type, long long& out, const Json& j, LoadContext& ctx);
    static void RemapFields(Component& c, const CloneMap& map);
    // Calls the named operation on the component if its type has it; false if not.
    static bool Invoke(Component& c, std::string_view operation, const OpArg& arg = {});

    static TypeInfo& Insert(TypeInfo info);
};

// ---- field conversions -------------------------------------------------------------------

template <class T, class Enable = void>
struct FieldTraits {
    // Anything not covered below must be a registered record type, loaded field by field.
    static void Load(T& v, const Json& j, LoadContext& ctx) {
        // A member type without a specialization still compiles here; if it is not registered,
        // that shows only when a file sets the field.
        TypeRegistry::LoadRecord(typeid(T), &v, j, ctx);
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 0;
};

template <>
struct FieldTraits<bool> {
    static void Load(bool& v, const Json& j, LoadContext& ctx) {
        if (!j.is_boolean()) ctx.Fail("expected true or false");
        v = j.get<bool>();
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 1;
    // An animated value between 0 and 1 switches the flag at the halfway point: 0.49 is false, 0.5
    // is true.
    static void Set(bool& v, const float* f) { v = f[0] >= 0.5f; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // Range-checks before narrowing, so a value is refused rather than wrapped: 300 for an 8-bit
    // unsigned field fails because 300 > 255. A number written as 3.0 is a floating-point JSON
    // value and is refused too.
    static void Load(T& v, const Json& j, LoadContext& ctx) {
        if (!j.is_number_integer()) ctx.Fail("expected an integer");
        if constexpr (std::is_unsigned_v<T>) {
            // nlohmann::json parses non-negative integers as unsigned, and this branch covers
            // values above the long long range for 64-bit fields. Integers stored as signed, such
            // as negative ones, go on to the check below.
            if (j.is_number_unsigned()) {
                auto x = j.get<unsigned long long>();
                if (x > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                    ctx.Fail("integer out of range");
                v = static_cast<T>(x);
                return;
            }
            if (j.get<long long>() < 0) ctx.Fail("expected a non-negative integer");
        }
        long long x = j.get<long long>();
        // The upper bound is compared as unsigned because the maximum of a 64-bit unsigned T would
        // turn into -1 as a long long. The x > 0 test keeps negative values out of that
        // comparison, where they would look huge.
        if (x < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (x > 0 && static_cast<unsigned long long>(x) >
                          static_cast<unsigned long long>(std::numeric_limits<T>::max())))
            ctx.Fail("integer out of range");
        v = static_cast<T>(x);
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 1;
    // The cast drops the fraction toward zero, without rounding: 2.9 gives 2 and -2.9 gives -2.
    static void Set(T& v, const float* f) { v = static_cast<T>(f[0]); }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Load(T& v, const Json& j, LoadContext& ctx) {
        if (!j.is_number()) ctx.Fail("expected a number");
        v = j.get<T>();
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 1;
    static void Set(T& v, const float* f) { v = static_cast<T>(f[0]); }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    // Goes through long long so that LoadEnum needs no template; the registered list of E decides
    // which names and numbers are accepted.
    static void Load(T& v, const Json& j, LoadContext& ctx) {
        long long x = 0;
        TypeRegistry::LoadEnum(typeid(T), x, j, ctx);
        v = static_cast<T>(x);
    }
    static constexpr bool kReference = false;
    // Zero floats leaves setFloats empty, so animation tracks cannot drive an enumeration.
    static constexpr int kFloats = 0;
};

template <>
struct FieldTraits<std::string> {
    static void Load(std::string& v, const Json& j, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail("expected a text");
        v = j.get<std::string>();
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 0;
};

template <glm::length_t N, glm::qualifier Q>
struct FieldTraits<glm::vec<N, float, Q>> {
    using V = glm::vec<N, float, Q>;
    static void Load(V& v, const Json& j, LoadContext& ctx) {
        // The length must match exactly; a shorter array is not padded and a longer one is not
        // cut.
        if (!j.is_array() || j.size() != N)
            ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
        for (glm::length_t i = 0; i < N; ++i) {
            if (!j[i].is_number()) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
            v[i] = j[i].get<float>();
        }
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = N;
    // Reads N floats without a check; the setFloats wrapper made by TypeBuilder::Field has
    // compared the count with kFloats before calling.
    static void Set(V& v, const float* f) {
        for (glm::length_t i = 0; i < N; ++i) v[i] = f[i];
    }
};

template <>
struct FieldTraits<glm::quat> {
    // Euler angles in degrees [x, y, z], or a quaternion [w, x, y, z].
    static void Load(glm::quat& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array() || (j.size() != 3 && j.size() != 4))
            ctx.Fail("expected [x, y, z] degrees or [w, x, y, z]");
        for (const auto& e : j)
            if (!e.is_number()) ctx.Fail("expected numbers");
        // The array length alone picks the meaning. [0, 90, 0] is a quarter turn about y, the same
        // rotation as roughly [0.707, 0, 0.707, 0] in the four-number form.
        if (j.size() == 3)
            v = glm::quat(glm::radians(glm::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>())));
        else
            v = glm::quat(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>());
    }
    static constexpr bool kReference = false;
    // Three, not four: Set takes Euler angles in degrees, whichever form the file used for the
    // initial value.
    static constexpr int kFloats = 3;
    static void Set(glm::quat& v, const float* f) {
        v = glm::quat(glm::radians(glm::vec3(f[0], f[1], f[2])));
    }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
        if (!j.is_array()) ctx.Fail("expected an array");
        // Clearing first makes each element start from its default, so a record that omits a field
        // does not inherit what an earlier element held there.
        v.clear();
        // The full size is set before any element loads, because handle elements give their
        // address to DeferNode and a later reallocation would leave it dangling.
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            // The index becomes a step of the error location, so a bad third element is reported
            // under "2".
            LoadContext::Scope s(ctx, std::to_string(i));
            // std::vector<bool> packs its elements and v[i] yields a proxy, which cannot bind to
            // the bool& that Load takes.
            if constexpr (std::is_same_v<T, bool>) {
                bool b = false;
                FieldTraits<bool>::Load(b, j[i], ctx);
                v[i] = b;
            } else {
                FieldTraits<T>::Load(v[i], j[i], ctx);
            }
        }
    }
    // A list counts as a reference field when its elements do, which also makes lists of lists of
    // handles remappable.
    static constexpr bool kReference = FieldTraits<T>::kReference;
    static constexpr int kFloats = 0;
    static void Remap(std::vector<T>& v, const CloneMap& map) {
        if constexpr (FieldTraits<T>::kReference)
            for (auto& e : v) FieldTraits<T>::Remap(e, map);
    }
};

// A node reference: a path from the file's root ("" is the root), or {"node": path}.
// A component reference: {"node": path} plus the component type of the handle.
template <class T>
struct FieldTraits<Handle<T>> {
    // Null clears the handle at once; a path is only recorded here and the handle is set when the
    // deferred callback runs. Plain text works for component handles as well, since the component
    // type comes from T and not from the JSON.
    static void Load(Handle<T>& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        std::string path;
        if (j.is_string())
            path = j.get<std::string>();
        else if (j.is_object() && j.contains("node") && j["node"].is_string())
            path = j["node"].get<std::string>();
        else
            ctx.Fail("expected a node path or {\"node\": path}");
        // The callback writes through this address, so the object holding the handle must stay
        // alive and in place until the deferred nodes are resolved.
        Handle<T>* target = &v;
        ctx.DeferNode(path, [target](Node* n) {
            if (!n) return;
            if constexpr (std::is_same_v<T, Node>) {
                *target = n->GetHandle();
            } else {
                // If the node has no such component, the handle keeps its earlier value, just as
                // it does when no node is passed.
                if (T* c = n->GetComponent<T>()) *target = c->template GetHandle<T>();
            }
        });
    }
    static constexpr bool kReference = true;
    static constexpr int kFloats = 0;
    // Called on the clone's own fields through RemapFields; the map decides what each handle
    // should refer to afterwards.
    static void Remap(Handle<T>& v, const CloneMap& map) { map.Remap(v); }
};

// An asset: a path to a JSON asset of a registered record type (loaded once, shared), or inline.
template <class T>
struct FieldTraits<std::shared_ptr<T>> {
    // Text loads through the context, null clears the pointer, and any other value is read as an
    // inline T. An inline object belongs to this field alone until the pointer is copied.
    static void Load(std::shared_ptr<T>& v, const Json& j, LoadContext& ctx) {
        if (j.is_null()) {
            v = nullptr;
        } else if (j.is_string()) {
            // The cast from shared_ptr<void> is unchecked, so LoadAsset must return an object of
            // exactly the type it was asked for.
            v = std::static_pointer_cast<T>(ctx.LoadAsset(typeid(T), j.get<std::string>()));
        } else {
            // Handles inside the new object may have registered their addresses for later; moving
            // the shared_ptr leaves the object itself where it is, so those addresses hold.
            auto fresh = std::make_shared<T>();
            FieldTraits<T>::Load(*fresh, j, ctx);
            v = std::move(fresh);
        }
    }
    static constexpr bool kReference = false;
    static constexpr int kFloats = 0;
};

// ---- builder -----------------------------------------------------------------------------

namespace detail {
// Turns whatever the caller supplied into the parameter type of the operation. A missing argument
// gives an empty text, false or zero.
template <class A>
A ConvertArg(const OpArg& arg) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, std::string>) {
        if (auto* s = std::get_if<std::string>(&arg)) return *s;
        if (auto* i = std::get_if<int>(&arg)) return std::to_string(*i);
        // std::to_string writes six decimals, so 1.5f arrives as "1.500000".
        if (auto* f = std::get_if<float>(&arg)) return std::to_string(*f);
        if (auto* b = std::get_if<bool>(&arg)) return *b ? "true" : "false";
        return {};
    } else if constexpr (std::is_same_v<D, bool>) {
        if (auto* b = std::get_if<bool>(&arg)) return *b;
        if (auto* i = std::get_if<int>(&arg)) return *i != 0;
        if (auto* f = std::get_if<float>(&arg)) return *f != 0;
        // Only these three spellings count as true; other text, including "TRUE" and "yes", gives
        // false.
        if (auto* s = std::get_if<std::string>(&arg)) return *s == "true" || *s == "True" || *s == "1";
        return false;
    } else {
        // Numeric parameters accept int, float and bool. Text is not parsed, so "5" passed to an
        // int operation becomes 0, and 2.7f becomes 2.
        if (auto* i = std::get_if<int>(&arg)) return static_cast<D>(*i);
        if (auto* f = std::get_if<float>(&arg)) return static_cast<D>(*f);
        if (auto* b = std::get_if<bool>(&arg)) return static_cast<D>(*b ? 1 : 0);
        return D{};
    }
}
}  // namespace detail

// Passed to a type's Describe to append fields and operations to its stored TypeInfo. Each call
// wraps a member pointer in lambdas that take void*, and returns the builder so that calls can be
// chained.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}

    // The member may belong to a base class of T.
    template <class M, class C>
    TypeBuilder& Field(const std::string& name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = name;
        // Only the member pointer is captured, so one description serves all objects of T. obj
        // must have been a T* before it became void*; the step to a base class C happens after the
        // cast back.
        f.load = [member](void* obj, const Json& j, LoadContext& ctx) {
            FieldTraits<M>::Load(static_cast<T*>(obj)->*member, j, ctx);
        };
        // Decided at compile time: FieldTraits has Remap and Set only for some types, so these
        // lambdas must not be instantiated for the others.
        if constexpr (FieldTraits<M>::kReference) {
            f.remap = [member](void* obj, const CloneMap& map) {
                FieldTraits<M>::Remap(static_cast<T*>(obj)->*member, map);
            };
        }
        if constexpr (FieldTraits<M>::kFloats > 0) {
            f.setFloats = [member](void* obj, const float* v, std::size_t n) {
                // Too few floats change nothing and return false; surplus ones are ignored. A vec3
                // field given 2 floats is refused, and given 4 it uses the first 3.
                if (n < static_cast<std::size_t>(FieldTraits<M>::kFloats)) return false;
                FieldTraits<M>::Set(static_cast<T*>(obj)->*member, v);
                return true;
            };
        }
        _info.fields.push_back(std::move(f));
        return *this;
    }

    template <class C>
    TypeBuilder& Operation(const std::string& name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        // The argument is ignored, so an operation without parameters can be called with any
        // OpArg.
        _info.operations.push_back({name, [fn](void* obj, const OpArg&) { (static_cast<T*>(obj)->*fn)(); }});
        return *this;
    }
    template <class C, class A>
    TypeBuilder& Operation(const std::string& name, void (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        _info.operations.push_back({name, [fn](void* obj, const OpArg& arg) {
                                        (static_cast<T*>(obj)->*fn)(detail::ConvertArg<A>(arg));
                                    }});
        return *this;
    }

    TypeInfo& Info() { return _info; }

private:
    // Refers to the registry's own entry, so what Describe adds is seen by every later lookup.
    TypeInfo& _info;
};

// True only if Describe accepts a TypeBuilder<T>. One inherited from a base and taking
// TypeBuilder<Base>& does not fit, so the derived class registers without fields unless it has its
// own.
template <class T>
concept Describable = requires(TypeBuilder<T>& b) {
    T::Describe(b);
};

template <class T>
TypeInfo& TypeRegistry::RegisterComponent(const std::string& name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo info;
    info.name = name;
    info.type = typeid(T);
    info.createComponent = [] { return std::make_shared<T>(); };
    // Converts to T* before erasing to void*, which is the form that field and operation lambdas
    // cast back from; gives null if the component is not a T.
    info.fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
    TypeInfo& stored = Insert(std::move(info));
    // Insert may have returned an entry from an earlier registration; describing it again would
    // append every field and operation a second time.
    if (stored.fields.empty() && stored.operations.empty()) {
        TypeBuilder<T> b(stored);
        if constexpr (Describable<T>) T::Describe(b);
    }
    return stored;
}

template <class T>
TypeInfo& TypeRegistry::RegisterRecord(const std::string& name) {
    TypeInfo info;
    info.name = name;
    info.type = typeid(T);
    // The shared_ptr<void> keeps the deleter made for T, so the record is destroyed correctly
    // although its type is erased.
    info.createRecord = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    TypeInfo& stored = Insert(std::move(info));
    // Guards against describing a record twice, as in RegisterComponent, but looks at fields
    // alone.
    if (stored.fields.empty()) {
        TypeBuilder<T> b(stored);
        if constexpr (Describable<T>) T::Describe(b);
    }
    return stored;
}

// Names and numbers come from the caller and are not checked against E. Where two names share a
// number, both load to it.
template <class E>
TypeInfo& TypeRegistry::RegisterEnum(const std::string& name,
                                     std::vector<std::pair<std::string, long long>> values) {
    TypeInfo info;
    info.name = name;
    info.type = typeid(E);
    info.enumValues = std::move(values);
    return Insert(std::move(info));
}

}  // namespace Engine
