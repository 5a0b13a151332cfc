// InGameScreenUtil: on the in-run screen "InGame_UI"; tells the run controller when the screen is
// shown and hidden (the controller itself sits on "UI", which stays shown, so its pending steps
// survive the in-run menu).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class InGameScreenUtil : public Engine::Behaviour<InGameScreenUtil> {
public:
    void OnShown() override;
    void OnHidden() override;
};

}  // namespace Wispmarsh
