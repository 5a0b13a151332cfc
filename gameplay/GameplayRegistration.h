// The gameplay module's part of start-up: its component types, and its answers to the roles the
// lower modules own (pooling for the shell, spider selection for the player module).
#pragma once

namespace Wispmarsh {

void RegisterGameplayTypes();

}  // namespace Wispmarsh
