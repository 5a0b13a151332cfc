/*
 * Registers with TypeRegistry the blend enum, the material record and the components that scene
 * content can name.
 */
#include "engine/scene/SceneTypes.h"

#include "engine/scene/Camera.h"
#include "engine/scene/Halo.h"
#include "engine/scene/Light.h"
#include "engine/scene/Material.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/RibbonRenderer.h"
#include "engine/scene/SpriteRenderer.h"

namespace Engine {

void RegisterSceneTypes() {
    // The numbers are written by hand, so they must stay equal to the BlendMode enumerators when
    // one is added or moved.
    TypeRegistry::RegisterEnum<BlendMode>("BlendMode", {{"Opaque", 0}, {"Transparent", 1}, {"Additive", 2}});
    TypeRegistry::RegisterRecord<Material>("Material");
    // Camera goes through a function of its own instead of a RegisterComponent line here.
    RegisterCameraType();
    TypeRegistry::RegisterComponent<MeshRenderer>("MeshRenderer");
    TypeRegistry::RegisterComponent<SpriteRenderer>("SpriteRenderer");
    TypeRegistry::RegisterComponent<Halo>("Halo");
    TypeRegistry::RegisterComponent<RibbonRenderer>("RibbonRenderer");
    TypeRegistry::RegisterComponent<Light>("Light");
    TypeRegistry::RegisterComponent<ParticleEmitter>("ParticleEmitter");
}

}  // namespace Engine
