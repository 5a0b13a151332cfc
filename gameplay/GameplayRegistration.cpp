#include "gameplay/GameplayRegistration.h"

#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

void RegisterGameplayTypes() {}

}  // namespace Wispmarsh
