/*
 * Plays, stops and mutes named audio sources through class-level state. A play call finds the
 * source by object and name; Start then clears ended slots, stores a handle in a free one, sets
 * the mute from the matching switch and plays. Stopping looks the source up again and leaves the
 * slots alone, to be tidied by the next start. The global variants use the node of the registered
 * instance, so without one they find no source and do no more than warn.
 */
#include "audio/AudioService.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/core/Node.h"

namespace Wispmarsh {
namespace {

// A sound missing from the content is reported once, not at every press.
void WarnMissing(const Engine::Node* object, const std::string& name) {
    // Keyed by object name and sound name, so two objects of the same name share one warning.
    static std::set<std::pair<std::string, std::string>> warned;
    const std::string owner = object ? object->Name() : std::string("(no object)");
    if (!warned.insert({owner, name}).second) return;
    Engine::Log::Warning("AudioService: no sound \"" + name + "\" on \"" + owner + "\"");
}

}  // namespace

void AudioService::Awake() {
    _singleton = this;
    soundOn = true;
    musicOn = true;
    mute = false;
    // Drops the handles left by an earlier instance and brings a grown list back to its first
    // size.
    soundEffectArray.assign(kInitialSoundEffectSlots, nullptr);
    numberOfSoundEffectsInArray = 0;
    musicArray.assign(kInitialMusicSlots, nullptr);
    numberOfMusicsInArray = 0;
}

void AudioService::OnDestroy() {
    // A newer instance may already have registered itself in Awake; its pointer must survive the
    // end of this one.
    if (_singleton == this) _singleton = nullptr;
}

Engine::Node* AudioService::OwnNode() {
    return _singleton ? _singleton->GetNodePtr() : nullptr;
}

Engine::AudioSource* AudioService::FindSource(Engine::Node* object, const std::string& name) {
    Engine::Node* node = object && !name.empty() ? Engine::FindNode(*object, name, false) : object;
    Engine::AudioSource* source = node ? node->GetComponent<Engine::AudioSource>() : nullptr;
    if (!source) WarnMissing(object, name.empty() ? "(its own)" : name);
    return source;
}

void AudioService::Start(Slots& slots, std::uint16_t& count, bool switchOn, Engine::AudioSource& source) {
    count = 0;
    // A source that has ended or no longer exists gives up its slot here, so count covers just the
    // sounds still playing.
    for (auto& slot : slots) {
        Engine::AudioSource* s = slot.Get();
        if (s && s->IsPlaying())
            ++count;
        else
            slot = nullptr;
    }
    auto handle = source.GetHandle<Engine::AudioSource>();
    // With 10 slots and 10 playing, the list grows to 11. With 9 playing, one slot was emptied
    // above, so find_if cannot return end().
    if (count == slots.size())
        slots.push_back(std::move(handle));
    else
        *std::find_if(slots.begin(), slots.end(), [](const auto& slot) { return !slot.Get(); }) =
            std::move(handle);
    ++count;
    source.SetMute(!switchOn);
    source.Play();
}

void AudioService::PlaySound(Engine::Node* object, const std::string& name) {
    if (Engine::AudioSource* source = FindSource(object, name))
        Start(soundEffectArray, numberOfSoundEffectsInArray, soundOn, *source);
}

void AudioService::PlayGlobalSound(const std::string& name) {
    PlaySound(OwnNode(), name);
}

void AudioService::StopSound(Engine::Node* object, const std::string& name) {
    if (Engine::AudioSource* source = FindSource(object, name)) source->Stop();
}

void AudioService::StopGlobalSound(const std::string& name) {
    StopSound(OwnNode(), name);
}

void AudioService::PlayMusic(Engine::Node* object, const std::string& name) {
    if (Engine::AudioSource* source = FindSource(object, name))
        Start(musicArray, numberOfMusicsInArray, musicOn, *source);
}

void AudioService::PlayGlobalMusic(const std::string& name) {
    PlayMusic(OwnNode(), name);
}

void AudioService::StopMusic(Engine::Node* object, const std::string& name) {
    StopSound(object, name);
}

void AudioService::StopGlobalMusic(const std::string& name) {
    StopSound(OwnNode(), name);
}

void AudioService::OnSetSoundOnOff() {
    // Switching off mutes (the old value was on), switching on unmutes.
    const bool wasOn = soundOn;
    // Flipped before the mute call, because SetSoundMute refuses to unmute while the switch is
    // off.
    soundOn = !soundOn;
    SetSoundMute(wasOn);
}

void AudioService::OnSetMusicOnOff() {
    const bool wasOn = musicOn;
    musicOn = !musicOn;
    SetMusicMute(wasOn);
}

void AudioService::SetMuteOfPlaying(Slots& slots, bool muted) {
    for (auto& slot : slots)
        if (Engine::AudioSource* s = slot.Get(); s && s->IsPlaying()) s->SetMute(muted);
}

void AudioService::SetSoundMute(bool muted) {
    if (!muted && !soundOn) return;
    SetMuteOfPlaying(soundEffectArray, muted);
}

void AudioService::SetMusicMute(bool muted) {
    if (!muted && !musicOn) return;
    SetMuteOfPlaying(musicArray, muted);
}

void AudioService::Mute() {
    // Muting passes the guards whatever the switches say; UnMute leaves a switched-off kind
    // silent.
    SetSoundMute(true);
    SetMusicMute(true);
    mute = true;
}

void AudioService::UnMute() {
    SetSoundMute(false);
    SetMusicMute(false);
    mute = false;
}

}  // namespace Wispmarsh
