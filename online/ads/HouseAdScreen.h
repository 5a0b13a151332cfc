// HouseAdScreen: the full-screen player of the house ads (UI/HouseAd): the promotional clip over
// the whole screen, a countdown to the reward, a close button that is there from the start, and an
// end card once the clip has played to its end. Closing - the button, or letting go of the back
// key - before the end earns nothing.
//
//   screen->Open("Video/HouseAd", 5, onWatched, onClosed);   // shows the screen, plays the clip
//   ... onWatched() at the clip's end; onClosed(watchedToEnd) when the player closes it
//
// The back key closes on its release, so the press that closes the ad does not reach the screen
// below. Elements by name below the screen: "Video" (VideoPlayer), "Countdown" (Text), "Close",
// "EndCard". Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/VideoPlayer.h"

namespace Wispmarsh {

class HouseAdScreen : public Engine::Behaviour<HouseAdScreen> {
public:
    using Watched = std::function<void()>;
    using Closed = std::function<void(bool watchedToEnd)>;

    HouseAdScreen() = default;
    // A copy shows nothing and has no listeners.
    HouseAdScreen(const HouseAdScreen& other) : Behaviour<HouseAdScreen>(other) {}

    // False when the screen has no video player.
    bool Open(const std::string& clip, float lengthSeconds, Watched onWatched, Closed onClosed);
    // The close button's operation; does nothing while the screen is not open.
    void Close();
    bool IsOpen() const { return _open; }
    bool WatchedToEnd() const { return _watched; }
    // Seconds of the clip still to play.
    double Remaining() const;

    void Update() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<HouseAdScreen>& t);

private:
    Engine::VideoPlayer* Player();
    void ClipEnded();
    void ShowCountdown();

    Engine::Handle<Engine::VideoPlayer> _player;
    std::uint64_t _listener = 0;
    bool _open = false;
    bool _watched = false;
    float _length = 0;
    int _shownSeconds = -1;
    Watched _onWatched;
    Closed _onClosed;
};

}  // namespace Wispmarsh
