// RegisterAudioTypes: makes the audio module's components known to content files and puts the
// audio service in place as the shell's Sounds role. Called once at start-up (game/Registration.cpp).
//
// AddAudioService: the audio service's node with the global sounds (the prefab
// "Prefabs/Audio/GlobalSounds") joins the scene as a root, beside the boot scene's services. The
// program adds it before the boot scene loads; scenes loaded without the audio module (the shell's
// and the player's own tests) then stay loadable. False, with the reason logged, if the prefab
// cannot be loaded: the game then runs silent.
#pragma once

namespace Engine {
class Scene;
}

namespace Wispmarsh {

void RegisterAudioTypes();
bool AddAudioService(Engine::Scene& scene);

}  // namespace Wispmarsh
