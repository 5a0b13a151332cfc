// InGameScreenUtil: on the in-run screen "InGame_UI"; tells the run controller when the screen is
// shown and hidden (the controller itself sits on "UI", which stays shown, so its pending steps
// survive the in-run menu), and passes the screen's controls on to it: the press area calls
// OnClick, the menu button OnIngameMenuButtonPressed, the tutorial video's close button
// CloseTutorialVideo. The screen is a prefab of its own, which cannot name the controller's node.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class InGameScreenUtil : public Engine::Behaviour<InGameScreenUtil> {
public:
    void OnShown() override;
    void OnHidden() override;

    void OnClick();
    void OnIngameMenuButtonPressed();
    void CloseTutorialVideo();

    static void Describe(Engine::TypeBuilder<InGameScreenUtil>& t) {
        t.Operation("OnClick", &InGameScreenUtil::OnClick)
            .Operation("OnIngameMenuButtonPressed", &InGameScreenUtil::OnIngameMenuButtonPressed)
            .Operation("CloseTutorialVideo", &InGameScreenUtil::CloseTutorialVideo);
    }
};

}  // namespace Wispmarsh
