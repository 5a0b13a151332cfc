/*
 * Ties a ribbon's fields to their content names and passes its two node references through the map
 * when it is cloned.
 */
#include "engine/scene/RibbonRenderer.h"

namespace Engine {

void RibbonRenderer::RemapReferences(const CloneMap& map) {
    // Each Handle<Node> field needs its own line here; one left out would not be remapped.
    map.Remap(start);
    map.Remap(end);
}

void RibbonRenderer::Describe(TypeBuilder<RibbonRenderer>& t) {
    // layer, enabled and SetEnabled are inherited from Drawable but still have to be listed here.
    t.Field("start", &RibbonRenderer::start)
        .Field("end", &RibbonRenderer::end)
        .Field("startWidth", &RibbonRenderer::startWidth)
        .Field("endWidth", &RibbonRenderer::endWidth)
        .Field("color", &RibbonRenderer::color)
        .Field("sheen", &RibbonRenderer::sheen)
        .Field("sag", &RibbonRenderer::sag)
        .Field("segments", &RibbonRenderer::segments)
        .Field("layer", &RibbonRenderer::layer)
        .Field("enabled", &RibbonRenderer::enabled)
        .Operation("SetEnabled", &RibbonRenderer::SetEnabled);
}

}  // namespace Engine
