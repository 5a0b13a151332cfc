// The player module's part of start-up: its component types, and its answers to the shell's
// questions about the player record (ShellServices).
#pragma once

namespace Wispmarsh {

void RegisterPlayerTypes();

}  // namespace Wispmarsh
