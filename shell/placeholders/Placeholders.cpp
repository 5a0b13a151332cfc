#include "shell/placeholders/Placeholders.h"

#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

void RegisterPlaceholderTypes() {
    Engine::TypeRegistry::RegisterComponent<ServerConnectionStandIn>("PlayerServerService");
}

}  // namespace Wispmarsh
