/*
 * Lists the light's colours, its intensity and the inherited enabled flag by name for the type
 * system.
 */
#include "engine/scene/Light.h"

namespace Engine {

void Light::Describe(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("ambientSky", &Light::ambientSky)
        .Field("ambientGround", &Light::ambientGround)
        .Field("rimColor", &Light::rimColor)
        .Field("enabled", &Light::enabled);
}

}  // namespace Engine
