// The screens module's types for the content loader, and the roles it plays for the shell (the
// main menu's intro end and spider model) and for the player record (the accessory table of the
// boot scene's AccessoriesService). Called once by the program's type list.
#pragma once

namespace Wispmarsh {

void RegisterScreensTypes();

}  // namespace Wispmarsh
