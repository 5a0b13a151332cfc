// Anchors in the game tree for components that other modules fill in. A type lives here, under
// the name its module will register, so that the shell's lookups find it in the content until
// that module is built; it is then removed from here and from RegisterPlaceholderTypes. None is
// waiting now: the main menu is the screens module's.
#pragma once

namespace Wispmarsh {

void RegisterPlaceholderTypes();

}  // namespace Wispmarsh
