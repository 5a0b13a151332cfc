/*
 * Lowers "Eat" on the Animator of its own node, or does nothing without one.
 */
#include "gameplay/SpiderFurAnimationUtil.h"

#include "engine/animation/Animator.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

void SpiderFurAnimationUtil::StopEating() {
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetBool("Eat", false);
}

}  // namespace Wispmarsh
