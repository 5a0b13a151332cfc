/*
 * Stores type descriptions under one lock and uses them to load JSON into objects, remap
 * references after cloning and call operations by name. Insert fills two indexes, by C++ type and
 * by name, that point into the same deque. LoadRecord, RemapFields and Invoke first look the type
 * up, then work through the type-erased functions held in its fields and operations.
 */
#include "engine/core/TypeRegistry.h"

#include <cxxabi.h>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace Engine {
namespace {

struct RegistryState {
    std::deque<TypeInfo> types;  // stable addresses
    std::unordered_map<std::type_index, TypeInfo*> byType;
    std::unordered_map<std::string, TypeInfo*> byName;
    std::mutex lock;
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

std::string Demangle(const char* mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : mangled;
    std::free(text);
    // Drop namespaces and template arguments' qualifiers for a readable class name.
    std::size_t angle = name.find('<');
    // Searching backwards from the first '<' keeps the arguments whole:
    // "Engine::Handle<Engine::Node>" becomes "Handle<Engine::Node>", not "Node>".
    std::size_t colon = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view n) const {
    for (const auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

TypeInfo& TypeRegistry::Insert(TypeInfo info) {
    RegistryState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The first registration of a C++ type wins; a later one is dropped whole, even under another
    // name.
    if (auto it = s.byType.find(info.type); it != s.byType.end())
        return *it->second;  // registering twice is harmless
    // A deque's push_back leaves existing elements in place, so the pointers in both maps and
    // those handed out by Find stay valid.
    s.types.push_back(std::move(info));
    TypeInfo* stored = &s.types.back();
    s.byType[stored->type] = stored;
    s.byName[stored->name] = stored;
    return *stored;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    RegistryState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.byName.find(std::string(name));
    return it == s.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) {
    RegistryState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.byType.find(type);
    return it == s.byType.end() ? nullptr : it->second;
}

std::string TypeRegistry::NameOf(std::type_index type) {
    if (const TypeInfo* info = Find(type)) return info->name;
    return Demangle(type.name());
}

// Fields absent from the JSON keep the value the object already has. nlohmann::json iterates an
// object's keys in sorted order, not file order, so one field's load must not count on another's
// having run.
void TypeRegistry::LoadRecord(std::type_index type, void* object, const Json& j, LoadContext& ctx) {
    const TypeInfo* info = Find(type);
    if (!info) ctx.Fail("a value of the unregistered type " + NameOf(type));
    if (!j.is_object()) ctx.Fail("expected an object of type " + info->name);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = info->FindField(it.key());
        // Opened before the check below so that an unknown key is already part of the reported
        // location.
        LoadContext::Scope scope(ctx, it.key());
        if (!f) ctx.Fail("no field \"" + it.key() + "\" in " + info->name);
        f->load(object, it.value(), ctx);
    }
}

void TypeRegistry::LoadEnum(std::type_index type, long long& out, const Json& j, LoadContext& ctx) {
    const TypeInfo* info = Find(type);
    if (j.is_number_integer()) {
        long long v = j.get<long long>();
        // With listed values an integer must equal one of them; an enumeration that is
        // unregistered or has no list takes the integer as it is.
        if (info && !info->enumValues.empty()) {
            for (const auto& [name, value] : info->enumValues)
                if (value == v) {
                    out = v;
                    return;
                }
            ctx.Fail("expected a value of " + info->name);
        }
        out = v;
        return;
    }
    if (j.is_string() && info) {
        for (const auto& [name, value] : info->enumValues)
            if (name == j.get<std::string>()) {
                out = value;
                return;
            }
    }
    std::string names;
    if (info)
        for (const auto& [name, value] : info->enumValues) names += (names.empty() ? "" : ", ") + name;
    ctx.Fail("expected one of " + (names.empty() ? std::string("the enumeration's values") : names));
}

void TypeRegistry::RemapFields(Component& c, const CloneMap& map) {
    // typeid gives the object's exact dynamic type, so a class derived from a registered one needs
    // its own registration to be found.
    const TypeInfo* info = Find(typeid(c));
    if (!info || !info->fromComponent) return;
    // The field functions cast from void* to the concrete type, so they need the pointer from
    // fromComponent, not the Component address, which may differ under multiple inheritance.
    void* obj = info->fromComponent(&c);
    for (const auto& f : info->fields)
        if (f.remap) f.remap(obj, map);
}

bool TypeRegistry::Invoke(Component& c, std::string_view operation, const OpArg& arg) {
    const TypeInfo* info = Find(typeid(c));
    if (!info || !info->fromComponent) return false;
    const OperationInfo* op = info->FindOperation(operation);
    if (!op) return false;
    op->call(info->fromComponent(&c), arg);
    return true;
}

}  // namespace Engine
