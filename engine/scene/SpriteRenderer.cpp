/*
 * Binds a sprite's content names to its members; the drawing itself is done elsewhere, from these
 * plain fields.
 */
#include "engine/scene/SpriteRenderer.h"

namespace Engine {

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
    // A new member needs a line here to be described; layer, enabled and SetEnabled come from the
    // Drawable base.
    t.Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("size", &SpriteRenderer::size)
        .Field("pivot", &SpriteRenderer::pivot)
        .Field("billboard", &SpriteRenderer::billboard)
        .Field("blend", &SpriteRenderer::blend)
        .Field("unlit", &SpriteRenderer::unlit)
        .Field("layer", &SpriteRenderer::layer)
        .Field("enabled", &SpriteRenderer::enabled)
        .Field("sortingOrder", &SpriteRenderer::sortingOrder)
        .Field("depthBias", &SpriteRenderer::depthBias)
        .Operation("SetEnabled", &SpriteRenderer::SetEnabled);
}

}  // namespace Engine
