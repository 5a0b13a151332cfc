/*
 * Turns a JSON value into a set of constraint flags. The loader branches on the JSON type: an
 * integer is checked as a mask, while a string, or each element of an array, is looked up in one
 * name table. That table also supplies the list of accepted names for the error messages.
 */
#include "engine/physics/RigidbodyConstraints.h"

#include <array>
#include <string_view>
#include <utility>

namespace Engine {
namespace {

// Matched exactly, including case; a new row also needs the array size raised.
constexpr std::array<std::pair<std::string_view, RigidbodyConstraints>, 10> kNames{{
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
}};

std::string AllNames() {
    std::string out;
    for (const auto& [name, value] : kNames) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

RigidbodyConstraints ByName(const Json& j, LoadContext& ctx) {
    if (!j.is_string()) ctx.Fail("expected a constraint name (" + AllNames() + ")");
    const std::string& text = j.get_ref<const std::string&>();
    for (const auto& [name, value] : kNames)
        if (name == text) return value;
    ctx.Fail("expected one of " + AllNames());
    return RigidbodyConstraints::None;
}

}  // namespace

void LoadRigidbodyConstraints(RigidbodyConstraints& out, const Json& j, LoadContext& ctx) {
    if (j.is_number_integer()) {
        const long long mask = j.get<long long>();
        // The sign is tested before the unsigned cast, and FreezeAll is widened before inversion
        // so high bits count too. FreezeAll is 126: 10 (2 + 8) passes as FreezePositionX and
        // FreezePositionZ, while 1 and 128 fail.
        if (mask < 0 || (static_cast<unsigned long long>(mask) &
                         ~static_cast<unsigned long long>(RigidbodyConstraints::FreezeAll)) != 0)
            ctx.Fail("expected a mask of the bits " +
                     std::to_string(static_cast<unsigned>(RigidbodyConstraints::FreezeAll)));
        out = static_cast<RigidbodyConstraints>(mask);
        return;
    }
    if (j.is_array()) {
        // Flags gather in a local, so out is assigned only after the whole list is read. An empty
        // list gives None, and repeated names change nothing.
        RigidbodyConstraints all = RigidbodyConstraints::None;
        for (std::size_t i = 0; i < j.size(); ++i) {
            LoadContext::Scope scope(ctx, std::to_string(i));
            all = all | ByName(j[i], ctx);
        }
        out = all;
        return;
    }
    if (j.is_string()) {
        out = ByName(j, ctx);
        return;
    }
    ctx.Fail("expected a constraint name, a list of names or an integer mask");
}

}  // namespace Engine
