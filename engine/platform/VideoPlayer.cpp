/*
 * Drives a clip through a replaceable backend and tells listeners when it ends. The player creates
 * its backend on the first Play, Update feeds it real time each frame, and the true result of
 * Advance triggers the notice. The null backend only counts time, and it is also the fallback when
 * no factory is installed or the factory returns null.
 */
#include "engine/platform/VideoPlayer.h"

#include <algorithm>

#include "engine/core/Time.h"

namespace Engine {

namespace {

// A function-local static is built on first use, so SetFactory also works during static
// initialisation.
VideoPlayback::Factory& InstalledFactory() {
    static VideoPlayback::Factory factory;
    return factory;
}

}  // namespace

std::unique_ptr<VideoPlayback> VideoPlayback::Create() {
    if (const Factory& f = InstalledFactory())
        if (auto made = f()) return made;
    return std::make_unique<NullVideoPlayback>();
}

void VideoPlayback::SetFactory(Factory factory) {
    InstalledFactory() = std::move(factory);
}

void NullVideoPlayback::Play(const std::string&, double lengthSeconds) {
    // A negative length counts as 0, so such a clip ends at the first Advance.
    _length = std::max(0.0, lengthSeconds);
    _position = 0;
    _playing = true;
}

bool NullVideoPlayback::Advance(double realSeconds) {
    if (!_playing) return false;
    _position += std::max(0.0, realSeconds);
    if (_position < _length) return false;
    // Overshoot is dropped: a clip of 8 s at 7.9 s advanced by 0.3 s stops at exactly 8.
    _position = _length;
    _playing = false;
    return true;
}

std::uint64_t VideoPlayerNotice::Add(Callback callback) {
    // Ids start at 1 and are not reused after Remove, so 0 can stand for no registration.
    _callbacks.emplace_back(++_nextId, std::move(callback));
    return _nextId;
}

void VideoPlayerNotice::Remove(std::uint64_t id) {
    std::erase_if(_callbacks, [id](const auto& entry) { return entry.first == id; });
}

void VideoPlayerNotice::Invoke(VideoPlayer& source) const {
    const auto callbacks = _callbacks;
    for (const auto& [id, fn] : callbacks)
        if (fn) fn(source);
}

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Behaviour<VideoPlayer>(other),
      clip(other.clip),
      clipLength(other.clipLength),
      playOnShown(other.playOnShown),
      isLooping(other.isLooping) {}

VideoPlayback& VideoPlayer::Backend() {
    // The backend is kept once made, so a factory installed later does not affect this player.
    if (!_backend) _backend = VideoPlayback::Create();
    return *_backend;
}

void VideoPlayer::Play() {
    Backend().Play(clip, clipLength);
}

void VideoPlayer::Stop() {
    if (_backend) _backend->Stop();
}

bool VideoPlayer::IsPlaying() const {
    return _backend && _backend->IsPlaying();
}

double VideoPlayer::Time() const {
    return _backend ? _backend->Position() : 0.0;
}

void VideoPlayer::OnShown() {
    if (playOnShown) Play();
}

void VideoPlayer::OnHidden() {
    Stop();
}

void VideoPlayer::Update() {
    if (!_backend || !_backend->IsPlaying()) return;
    if (!_backend->Advance(Time::RealDeltaTime())) return;
    // Restarting comes before the notice so that a listener calling Stop ends the loop; the other
    // way round, the restart would undo it.
    if (isLooping) _backend->Play(clip, clipLength);
    loopPointReached.Invoke(*this);
}

void VideoPlayer::Describe(TypeBuilder<VideoPlayer>& t) {
    t.Field("clip", &VideoPlayer::clip)
        .Field("clipLength", &VideoPlayer::clipLength)
        .Field("playOnShown", &VideoPlayer::playOnShown)
        .Field("isLooping", &VideoPlayer::isLooping)
        .Operation("Play", &VideoPlayer::Play)
        .Operation("Stop", &VideoPlayer::Stop);
}

void RegisterVideoTypes() {
    TypeRegistry::RegisterComponent<VideoPlayer>("VideoPlayer");
}

}  // namespace Engine
