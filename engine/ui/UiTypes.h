// RegisterUiTypes: makes every interface component and enumeration known to content files.
// Call it once at start-up before loading scenes (calling it again changes nothing).
#pragma once

namespace Engine {

void RegisterUiTypes();

}  // namespace Engine
