// WebTutorialClosed: the notice the web-tutorial popup gives when the player closes it normally
// (its video button and its close button; leaving to the accessories screen gives none). The run
// controller listens while the in-run screen is shown and then goes on to the end screen.
//
//   WebTutorialClosed::Notice().Subscribe(GameEventDelegate::Of<&X::OnClosed>(this, "X"));
//   WebTutorialClosed::Notice().Invoke();   // the popup's OnClosed
#pragma once

#include "shell/Notice.h"

namespace Wispmarsh {

class WebTutorialClosed {
public:
    static Wispmarsh::Notice& Notice() {
        static Wispmarsh::Notice notice;
        return notice;
    }
};

}  // namespace Wispmarsh
