/*
 * Computes the key that groups materials for drawing and lists the fields by name for the type
 * system.
 */
#include "engine/scene/Material.h"

#include <functional>

namespace Engine {

// Equal looks give equal keys because the fields are mixed in a fixed order. Any new field that
// must be uniform across a draw call has to be mixed in as well.
std::size_t Material::BatchKey() const {
    std::size_t h = std::hash<std::string>()(texture);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(blend));
    mix(unlit ? 1 : 0);
    mix(doubleSided ? 1 : 0);
    mix(std::hash<float>()(gloss));
    mix(std::hash<float>()(rim));
    mix(std::hash<float>()(sway));
    mix(static_cast<std::size_t>(renderQueue));
    return h;
}

void Material::Describe(TypeBuilder<Material>& t) {
    t.Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("emissive", &Material::emissive)
        .Field("blend", &Material::blend)
        .Field("unlit", &Material::unlit)
        .Field("doubleSided", &Material::doubleSided)
        .Field("gloss", &Material::gloss)
        .Field("rim", &Material::rim)
        .Field("sway", &Material::sway)
        .Field("renderQueue", &Material::renderQueue);
}

}  // namespace Engine
