// The localisation module's part of start-up: its component types, and the shell's Translation
// role answered by TranslationService.
#pragma once

namespace Wispmarsh {

void RegisterLocalisationTypes();

}  // namespace Wispmarsh
