// AudioService: plays the game's sound effects and music and applies the player's two switches,
// sound effects on/off and music on/off. Every sound is an AudioSource in the scene: a named child
// of the service's own node (the global sounds: clicks, bleeps, "MenuMusic") or a named descendant
// of another object (the spider's, the mower's, the game world's).
//
//   AudioService::PlayGlobalSound("ClickAudio1");
//   AudioService::PlaySound(spiderBody, "AudioWebShoot");
//   AudioService::PlayGlobalMusic("MenuMusic");
//   AudioService::OnSetMusicOnOff();   // mutes the playing music without stopping it
//
// The service remembers the sources it started, in slots: a start reuses the first slot whose
// source has ended and grows the list by one slot only when every slot is busy. A switch mutes or
// unmutes the remembered sources that are still playing; a sound started while its switch is off
// starts muted. The switches are not stored: every start of the game begins with both on.
// The state is class-level, set when the service's component is created. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

class AudioService : public Engine::Behaviour<AudioService> {
public:
    using Slots = std::vector<Engine::Handle<Engine::AudioSource>>;
    static constexpr std::size_t kInitialSoundEffectSlots = 10;
    static constexpr std::size_t kInitialMusicSlots = 3;

    static inline bool soundOn = true;
    static inline bool musicOn = true;
    static inline bool mute = false;
    static inline Slots soundEffectArray = Slots(kInitialSoundEffectSlots);
    static inline std::uint16_t numberOfSoundEffectsInArray = 0;  // busy slots, counted at each start
    static inline Slots musicArray = Slots(kInitialMusicSlots);
    static inline std::uint16_t numberOfMusicsInArray = 0;

    static AudioService* Instance() { return _singleton; }

    // The source is the descendant of object called name, or object's own when name is empty.
    static void PlaySound(Engine::Node* object, const std::string& name);
    static void PlayGlobalSound(const std::string& name);
    static void StopSound(Engine::Node* object, const std::string& name);
    static void StopGlobalSound(const std::string& name);
    static void PlayMusic(Engine::Node* object, const std::string& name);
    static void PlayGlobalMusic(const std::string& name);
    static void StopMusic(Engine::Node* object, const std::string& name);
    static void StopGlobalMusic(const std::string& name);

    static void OnSetSoundOnOff();
    static void OnSetMusicOnOff();
    static bool GetSoundOnOffStatus() { return soundOn; }
    static bool GetMusicOnOffStatus() { return musicOn; }

    static void MuteSound() { SetSoundMute(true); }
    static void UnMuteSound() { SetSoundMute(false); }
    static void MuteMusic() { SetMusicMute(true); }
    static void UnMuteMusic() { SetMusicMute(false); }
    // Mutes or unmutes the remembered sources still playing; unmuting does nothing while the
    // switch is off.
    static void SetSoundMute(bool muted);
    static void SetMusicMute(bool muted);
    static void Mute();
    static void UnMute();
    static bool IsMute() { return mute; }

    // Registers the single instance and starts from the initial state.
    void Awake() override;
    void OnDestroy() override;

private:
    static Engine::AudioSource* FindSource(Engine::Node* object, const std::string& name);
    static void Start(Slots& slots, std::uint16_t& count, bool switchOn, Engine::AudioSource& source);
    static void SetMuteOfPlaying(Slots& slots, bool muted);
    static Engine::Node* OwnNode();

    static inline AudioService* _singleton = nullptr;
};

}  // namespace Wispmarsh
