// SetCachedText: writes a text label found by name below a screen, finding it once and keeping it
// in the screen's handle; a label that is not there is a warning, not a failure.
//
//   SetCachedText(GetNode(), _playerName, "TD_PlayerName", name);
#pragma once

#include <string>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/ui/Graphics.h"

namespace Wispmarsh {

void SetCachedText(Engine::Node& below, Engine::Handle<Engine::Text>& cache, const char* name,
                   const std::string& text);

}  // namespace Wispmarsh
