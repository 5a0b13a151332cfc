/*
 * Lists the halo's fields and SetEnabled by name for the type system, including layer and enabled
 * inherited from Drawable.
 */
#include "engine/scene/Halo.h"

namespace Engine {

void Halo::Describe(TypeBuilder<Halo>& t) {
    t.Field("color", &Halo::color)
        .Field("size", &Halo::size)
        .Field("pulse", &Halo::pulse)
        .Field("pulseSpeed", &Halo::pulseSpeed)
        .Field("layer", &Halo::layer)
        .Field("enabled", &Halo::enabled)
        .Operation("SetEnabled", &Halo::SetEnabled);
}

}  // namespace Engine
