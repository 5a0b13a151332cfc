/*
 * Connects the audio service to the rest of the program in two steps. RegisterAudioTypes makes the
 * component type known and installs an adapter that turns each Sounds call into a static
 * AudioService call, passing the owner on as a pointer. AddAudioService then loads the prefab that
 * holds the service and instantiates it, so the types must be registered first.
 */
#include "audio/AudioRegistration.h"

#include "audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Sounds.h"

namespace Wispmarsh {
namespace {

// The shell and the run name their sounds; the audio service finds and plays them.
class AudioServiceSounds : public Sounds {
public:
    void PlaySound(const std::string& name) override { AudioService::PlayGlobalSound(name); }
    void PlayObjectSound(Engine::Node& owner, const std::string& name) override {
        AudioService::PlaySound(&owner, name);
    }
    void StopObjectSound(Engine::Node& owner, const std::string& name) override {
        AudioService::StopSound(&owner, name);
    }
    void PlayGlobalMusic(const std::string& name) override { AudioService::PlayGlobalMusic(name); }
    void StopGlobalMusic(const std::string& name) override { AudioService::StopGlobalMusic(name); }
    void PlayObjectMusic(Engine::Node& owner, const std::string& name) override {
        AudioService::PlayMusic(&owner, name);
    }
    void StopObjectMusic(Engine::Node& owner, const std::string& name) override {
        AudioService::StopMusic(&owner, name);
    }
};

}  // namespace

void RegisterAudioTypes() {
    Engine::RegisterAudioTypes();
    Engine::TypeRegistry::RegisterComponent<AudioService>("AudioService");
    // Static, so the adapter outlives this call; it holds no state of its own.
    static AudioServiceSounds sounds;
    Services::Register<Sounds>(sounds);
}

bool AddAudioService(Engine::Scene& scene) {
    auto prefab = Engine::Content::LoadPrefab("Prefabs/Audio/GlobalSounds");
    // Leaves before the scene is touched, so a failed load adds no node.
    if (!prefab) return false;
    scene.Instantiate(*prefab);
    return true;
}

}  // namespace Wispmarsh
