/*
 * Stands in for a language change by logging the requested language; no language is stored, so
 * Translate() gives the same result before and after.
 */
#include "shell/roles/Translation.h"

#include "engine/core/Log.h"

namespace Wispmarsh {

void Translation::SetLanguage(const std::string& language) {
    Engine::Log::Info("Language: " + language + " (no translation installed)");
}

}  // namespace Wispmarsh
