/*
 * Reads widget bindings from JSON and later calls the operations they name. LoadBindings sizes the
 * list and LoadOne fills each entry, leaving the target node to a deferred lookup;
 * UiBinding::Invoke then resolves the handle and searches the node's components anew on each call.
 * A missing node or operation, or a std::exception from the operation, is logged instead of passed
 * on, so the bindings and listeners that follow still run.
 */
#include "engine/ui/UiEvent.h"

#include "engine/core/Log.h"

namespace Engine {

// The result tells whether an operation was found and called, not whether it succeeded: one that
// throws a std::exception is logged and still returns true. The search ends at the first match, so
// a second component with the same operation is not called.
bool UiBinding::Invoke(const OpArg& value) const {
    Node* node = target.Get();
    if (!node) {
        Log::Warning("Interface binding \"" + operation + "\": its target node is gone");
        return false;
    }
    // An argument set in the binding wins over the notice's value: a slider at 0.25 passes 0.25 on
    // only while argument is monostate.
    const OpArg& arg = std::holds_alternative<std::monostate>(argument) ? value : argument;
    for (const auto& c : node->Components()) {
        if (!component.empty() && c->TypeName() != component) continue;
        // typeid on a reference to a polymorphic object gives its concrete type, which is the key
        // for the registry lookup.
        const Component& target = *c;
        const TypeInfo* info = TypeRegistry::Find(typeid(target));
        if (!info || !info->FindOperation(operation)) continue;
        try {
            TypeRegistry::Invoke(*c, operation, arg);
        } catch (const std::exception& e) {
            Log::Error("Interface binding " + info->name + "." + operation + " on " + node->Name() +
                       " failed: " + e.what());
        }
        return true;
    }
    Log::Warning("Interface binding: no component " + (component.empty() ? std::string() : component + " ") +
                 "on \"" + node->Name() + "\" has the operation \"" + operation + "\"");
    return false;
}

namespace detail {

void ReportListenerFailure(const char* what) {
    Log::Error(std::string("Interface listener failed: ") + what);
}

namespace {
// Bindings come from content files; a few dozen per widget is plenty.
constexpr std::size_t kMaxBindings = 64;

// Keys may come in any order, so the path and the presence of an operation are settled only after
// the loop.
void LoadOne(UiBinding& b, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) ctx.Fail("expected a binding {\"target\", \"operation\", ...}");
    std::string path = ".";
    bool haveOperation = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        LoadContext::Scope s(ctx, it.key());
        const Json& v = it.value();
        if (it.key() == "target") {
            if (v.is_string())
                path = v.get<std::string>();
            else if (v.is_object() && v.contains("node") && v["node"].is_string())
                path = v["node"].get<std::string>();
            else
                ctx.Fail("expected a node path");
            // From a temporary: GCC 12 at -O3 reports a false -Wrestrict on assigning the literal.
            if (path.empty() || path == "./") path = std::string(".");
        } else if (it.key() == "component") {
            if (!v.is_string()) ctx.Fail("expected a component type name");
            b.component = v.get<std::string>();
        } else if (it.key() == "operation") {
            if (!v.is_string() || v.get<std::string>().empty()) ctx.Fail("expected an operation name");
            b.operation = v.get<std::string>();
            haveOperation = true;
        } else if (it.key() == "argument") {
            if (v.is_null())
                b.argument = std::monostate{};
            else if (v.is_boolean())
                b.argument = v.get<bool>();
            else if (v.is_number_integer()) {
                // Read in the wider type so that 3000000000 is seen to exceed int before the cast.
                // Integers are tested ahead of other numbers, which keeps 3 an int while 3.5
                // becomes a float.
                long long x = v.get<long long>();
                if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
                    ctx.Fail("integer out of range");
                b.argument = static_cast<int>(x);
            } else if (v.is_number())
                b.argument = v.get<float>();
            else if (v.is_string())
                b.argument = v.get<std::string>();
            else
                ctx.Fail("expected a bool, a number or a text");
        } else {
            ctx.Fail("one of target, component, operation, argument");
        }
    }
    if (!haveOperation) ctx.Fail("a binding with an \"operation\"");
    // The callback keeps this entry's address, so the entry must stay in place until it has run. A
    // null node leaves the handle untouched.
    Handle<Node>* target = &b.target;
    ctx.DeferNode(path, [target](Node* n) {
        if (n) *target = n->GetHandle();
    });
}
}  // namespace

// Old bindings are dropped first, so null leaves an empty list and a single object gives a list of
// one.
void LoadBindings(std::vector<UiBinding>& out, const Json& j, LoadContext& ctx) {
    out.clear();
    if (j.is_null()) return;
    if (j.is_object()) {
        out.resize(1);
        LoadOne(out[0], j, ctx);
        return;
    }
    if (!j.is_array()) ctx.Fail("expected a binding or a list of bindings");
    // Checked before the resize, so an oversized list never allocates its entries: 64 pass, 65
    // fail.
    if (j.size() > kMaxBindings) ctx.Fail("at most " + std::to_string(kMaxBindings) + " bindings");
    // Sized before loading: deferred node references keep pointers into the list.
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        LoadContext::Scope s(ctx, std::to_string(i));
        LoadOne(out[i], j[i], ctx);
    }
}

}  // namespace detail
}  // namespace Engine
