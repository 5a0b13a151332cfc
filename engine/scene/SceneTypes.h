// RegisterSceneTypes: makes the 3D scene components (Camera and what the renderer draws) known to
// content files. Call it once at start-up before loading scenes (calling it again changes nothing).
#pragma once

namespace Engine {

void RegisterSceneTypes();

}  // namespace Engine
