#include "engine/scene/SceneTypes.h"

#include "engine/scene/Camera.h"

namespace Engine {

void RegisterSceneTypes() {
    RegisterCameraType();
}

}  // namespace Engine
