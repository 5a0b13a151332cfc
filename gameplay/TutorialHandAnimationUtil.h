// TutorialHandAnimationUtil: on the tutorial hand, next to its animator. The end of the hand's
// pointing clip calls OnAnimationFinished, which switches the animator off so the hand holds its
// final pose; each time the hand is shown again its animator is switched back on, so the hand
// points anew at every step.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class TutorialHandAnimationUtil : public Engine::Behaviour<TutorialHandAnimationUtil> {
public:
    void OnAnimationFinished();
    void OnShown() override;

    static void Describe(Engine::TypeBuilder<TutorialHandAnimationUtil>& t) {
        t.Operation("OnAnimationFinished", &TutorialHandAnimationUtil::OnAnimationFinished);
    }
};

}  // namespace Wispmarsh
