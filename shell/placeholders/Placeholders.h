// Anchors in the game tree for components that other modules fill in. A type lives here, under
// the name its module will register, so that the shell's lookups find it in the content until
// that module is built; it is then removed from here and from RegisterPlaceholderTypes.
//
// One stays for good: the boot scene's server connection service. Programs and tests built without
// the online module (the shell's, the player record's, the run's and the screens' tests) boot the
// same scene, and find this empty stand-in under the name; the online module's registration takes
// the name over where it is linked.
#pragma once

#include "engine/core/Component.h"

namespace Wispmarsh {

// Stands for "PlayerServerService" on the boot scene's "Services" root: no connection.
class ServerConnectionStandIn : public Engine::Behaviour<ServerConnectionStandIn> {};

void RegisterPlaceholderTypes();

}  // namespace Wispmarsh
