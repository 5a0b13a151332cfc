/*
 * Stands in for the pools by destroying the node through the scene that holds it; a node outside a
 * scene is left as it is.
 */
#include "shell/roles/Pooling.h"

#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace Wispmarsh {

void Pooling::DestroyPooled(Engine::Node& node) {
    if (Engine::Scene* scene = node.GetScene()) scene->Destroy(node);
}

}  // namespace Wispmarsh
