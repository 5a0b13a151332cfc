// The player module's part of start-up: its component types, and its answer to the shell's
// questions about the player record (the PlayerProgress role).
#pragma once

namespace Wispmarsh {

void RegisterPlayerTypes();

}  // namespace Wispmarsh
