// RunControl: starting a run (the gameplay module's InGameController implements it).
#pragma once

namespace Wispmarsh {

class RunControl {
public:
    virtual ~RunControl() = default;

    // InGameController.StartGame. Fallback: an information line.
    virtual void StartGame();
};

}  // namespace Wispmarsh
