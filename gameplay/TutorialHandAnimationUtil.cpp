/*
 * Switches the Animator on the same node off when its clip ends and on when shown; without an
 * Animator, both do nothing.
 */
#include "gameplay/TutorialHandAnimationUtil.h"

#include "engine/animation/Animator.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

void TutorialHandAnimationUtil::OnAnimationFinished() {
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetEnabled(false);
}

void TutorialHandAnimationUtil::OnShown() {
    if (auto* animator = GetNode().GetComponent<Engine::Animator>()) animator->SetEnabled(true);
}

}  // namespace Wispmarsh
