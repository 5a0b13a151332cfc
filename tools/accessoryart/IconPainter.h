// IconPainter: draws a model prefab's meshes into a small picture with a transparent background,
// the way the accessories screen shows an accessory. A tiny software rasteriser: the built-in
// meshes placed by the nodes' own transforms, seen from the front and a little from above and the
// left, fitted to the picture, lit like the menu scene (warm light from the upper left), depth
// tested at 4x4 samples per pixel and given a soft shadow so light colours read on light panels.
//
//   auto prefab = Engine::Content::BuildNode(AccessoryArt::Prefab(model), model.name);
//   Engine::ImageRgba icon = AccessoryArt::PaintIcon(*prefab, 128);
#pragma once

#include "engine/core/Node.h"
#include "engine/render/Image.h"

namespace AccessoryArt {

Engine::ImageRgba PaintIcon(const Engine::Node& model, int size);

}  // namespace AccessoryArt
