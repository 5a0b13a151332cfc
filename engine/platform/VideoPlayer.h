// VideoPlayer: plays a video clip on its node and reports when the clip has reached its end.
//
// Playback runs on the real clock, so a clip keeps playing while the game is paused (time scale 0).
// Where the pictures come from is a VideoPlayback backend made by VideoPlayback::Create(); the
// default NullVideoPlayback shows nothing and only counts the clip's length (clipLength, content),
// so a headless run sees the clip end exactly when a real one would.
//
//   auto* player = node.GetComponentInChildren<Engine::VideoPlayer>(true);
//   auto id = player->loopPointReached.Add([](Engine::VideoPlayer& p) { CloseVideo(); });
//   player->Play();                         // or playOnShown: starts whenever the node is shown
//   ...
//   player->loopPointReached.Remove(id);
//
// A looping clip reports each pass and goes on; another stops at its end. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

// One clip being played: what a platform's video decoder provides.
class VideoPlayback {
public:
    virtual ~VideoPlayback() = default;

    // Starts the clip from its beginning; lengthSeconds is the clip's length as the content states it.
    virtual void Play(const std::string& clip, double lengthSeconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // Seconds from the clip's start.
    virtual double Position() const = 0;
    // Moves playback on by realSeconds; true when the clip's end was reached during this call (the
    // position then stays at the end until Play is called again).
    virtual bool Advance(double realSeconds) = 0;

    using Factory = std::function<std::unique_ptr<VideoPlayback>()>;
    // A new backend from the installed factory (NullVideoPlayback by default).
    static std::unique_ptr<VideoPlayback> Create();
    // nullptr puts the default back.
    static void SetFactory(Factory factory);
};

// Shows nothing; its clip ends after the clip's length of real time.
class NullVideoPlayback final : public VideoPlayback {
public:
    void Play(const std::string& clip, double lengthSeconds) override;
    void Stop() override { _playing = false; }
    bool IsPlaying() const override { return _playing; }
    double Position() const override { return _position; }
    bool Advance(double realSeconds) override;

private:
    double _length = 0;
    double _position = 0;
    bool _playing = false;
};

// A list of callbacks that take the player whose clip ended.
class VideoPlayerNotice {
public:
    using Callback = std::function<void(class VideoPlayer&)>;
    std::uint64_t Add(Callback callback);
    void Remove(std::uint64_t id);
    std::size_t Count() const { return _callbacks.size(); }
    // Over a copy: a callback may add or remove callbacks, which counts from the next notice.
    void Invoke(VideoPlayer& source) const;

private:
    std::vector<std::pair<std::uint64_t, Callback>> _callbacks;
    std::uint64_t _nextId = 0;
};

class VideoPlayer : public Behaviour<VideoPlayer> {
public:
    std::string clip;      // resource path of the clip
    float clipLength = 0;  // seconds
    bool playOnShown = true;
    bool isLooping = false;

    VideoPlayerNotice loopPointReached;

    VideoPlayer() = default;
    // A copy plays nothing yet and has no listeners.
    VideoPlayer(const VideoPlayer& other);

    void Play();
    void Stop();
    bool IsPlaying() const;
    double Time() const;
    // The backend playing this player's clip, if one was made (renderers draw what it shows).
    VideoPlayback* Playback() const { return _backend.get(); }

    void OnShown() override;
    void OnHidden() override;
    void Update() override;

    static void Describe(TypeBuilder<VideoPlayer>& t);

private:
    VideoPlayback& Backend();
    std::unique_ptr<VideoPlayback> _backend;
};

// Makes VideoPlayer known to content files (calling it again changes nothing).
void RegisterVideoTypes();

}  // namespace Engine
