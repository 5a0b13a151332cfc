#include "shell/placeholders/Placeholders.h"

namespace Wispmarsh {

void RegisterPlaceholderTypes() {}

}  // namespace Wispmarsh
