/*
 * Lists the mesh renderer's fields and SetEnabled by name for the type system; layer and enabled
 * come from Drawable, not from this class.
 */
#include "engine/scene/MeshRenderer.h"

namespace Engine {

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh)
        .Field("material", &MeshRenderer::material)
        .Field("color", &MeshRenderer::color)
        .Field("layer", &MeshRenderer::layer)
        .Field("enabled", &MeshRenderer::enabled)
        .Field("sortingOrder", &MeshRenderer::sortingOrder)
        .Operation("SetEnabled", &MeshRenderer::SetEnabled);
}

}  // namespace Engine
