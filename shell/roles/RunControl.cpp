/*
 * Lets the shell ask for a run without a run controller: the request is logged and no run begins.
 */
#include "shell/roles/RunControl.h"

#include "engine/core/Log.h"

namespace Wispmarsh {

void RunControl::StartGame() {
    Engine::Log::Info("StartGame: no run controller installed");
}

}  // namespace Wispmarsh
