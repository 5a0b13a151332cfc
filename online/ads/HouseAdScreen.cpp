/*
 * Plays a clip on a screen made of named child nodes and reports back through two callbacks. Open
 * stores the callbacks and starts the clip, Update refreshes the countdown and watches the back
 * key, and ClipEnded marks the clip as watched. Close, or OnDestroy if the screen is still open,
 * hands that mark to the closed callback. The _open and _watched flags see to it that each opening
 * reports its end once and the watched clip at most once.
 */
#include "online/ads/HouseAdScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Lookup.h"
#include "engine/core/Node.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Input.h"

namespace Wispmarsh {

namespace {

void ShowChild(Engine::Node& screen, const char* name, bool shown) {
    if (Engine::Node* child = Engine::FindNode(screen, name, false)) child->SetShown(shown);
}

void SetChildText(Engine::Node& screen, const char* name, const std::string& value) {
    if (Engine::Node* child = Engine::FindNode(screen, name, false))
        if (auto* text = child->GetComponent<Engine::Text>()) text->SetText(value);
}

}  // namespace

// Only a player that was found is cached; after a failed search the next call looks again.
Engine::VideoPlayer* HouseAdScreen::Player() {
    if (Engine::VideoPlayer* cached = _player.Get()) return cached;
    Engine::Node* video = Engine::FindNode(GetNode(), "Video", false);
    Engine::VideoPlayer* player = video ? video->GetComponent<Engine::VideoPlayer>() : nullptr;
    if (player) _player = player->GetHandle<Engine::VideoPlayer>();
    return player;
}

bool HouseAdScreen::Open(const std::string& clip, float lengthSeconds, Watched onWatched, Closed onClosed) {
    Engine::VideoPlayer* player = Player();
    if (!player || _open) return false;
    _open = true;
    _watched = false;
    _length = std::max(0.0f, lengthSeconds);
    // Remaining() is never negative, so -1 matches no countdown value and the first ShowCountdown
    // always writes the text.
    _shownSeconds = -1;
    _onWatched = std::move(onWatched);
    _onClosed = std::move(onClosed);
    player->clip = clip;
    player->clipLength = _length;
    // Set before the node is shown below, so that showing it does not start the clip ahead of
    // Play().
    player->playOnShown = false;
    // ClipEnded turns looping on for the end card, so a screen opened again has to turn it off.
    player->isLooping = false;
    // The listener stays on the player between openings; adding it each time would call ClipEnded
    // several times per clip end.
    if (_listener == 0)
        _listener = player->loopPointReached.Add([handle = GetHandle<HouseAdScreen>()](Engine::VideoPlayer&) {
            if (HouseAdScreen* self = handle.Get()) self->ClipEnded();
        });
    ShowChild(GetNode(), "EndCard", false);
    ShowChild(GetNode(), "Countdown", true);
    GetNode().SetShown(true);
    player->Play();
    ShowCountdown();
    return true;
}

double HouseAdScreen::Remaining() const {
    if (!_open || _watched) return 0;
    const Engine::VideoPlayer* player = _player.Get();
    return std::max(0.0, static_cast<double>(_length) - (player ? player->Time() : 0.0));
}

void HouseAdScreen::ShowCountdown() {
    // Rounded up, so with a 5 second clip at 0.3 s the remaining 4.7 reads as 5, and 0 appears
    // only when nothing is left. The text is touched only when the whole number changes.
    const int seconds = static_cast<int>(std::ceil(Remaining()));
    if (seconds == _shownSeconds) return;
    _shownSeconds = seconds;
    SetChildText(GetNode(), "Countdown", "Reward in " + std::to_string(seconds) + " s");
}

void HouseAdScreen::ClipEnded() {
    // The clip loops behind the end card and can reach its end again; without the _watched test
    // each round would report another watched clip.
    if (!_open || _watched) return;
    _watched = true;
    // The clip goes on behind the end card until the player closes the ad.
    if (Engine::VideoPlayer* player = _player.Get()) {
        player->isLooping = true;
        player->Play();
    }
    ShowChild(GetNode(), "Countdown", false);
    ShowChild(GetNode(), "EndCard", true);
    if (_onWatched) _onWatched();
}

void HouseAdScreen::Close() {
    if (!_open) return;
    // The state is cleared and the callback moved to a local before it is called, so the callback
    // may call Open again without its new callbacks being wiped here.
    _open = false;
    if (Engine::VideoPlayer* player = _player.Get()) player->Stop();
    GetNode().SetShown(false);
    Closed closed = std::move(_onClosed);
    _onClosed = nullptr;
    _onWatched = nullptr;
    if (closed) closed(_watched);
}

void HouseAdScreen::Update() {
    if (!_open) return;
    if (Engine::Input::GetKeyUp(Engine::Key::Escape)) {
        Close();
        return;
    }
    ShowCountdown();
}

void HouseAdScreen::OnDestroy() {
    // The player may already be gone, in which case its listener list went with it.
    if (Engine::VideoPlayer* player = _player.Get(); player && _listener != 0)
        player->loopPointReached.Remove(_listener);
    _listener = 0;
    // Whoever waits for the ad hears that it is over (the node itself is going away).
    if (!_open) return;
    // Ends like Close, but leaves the player and the node alone.
    _open = false;
    Closed closed = std::move(_onClosed);
    _onClosed = nullptr;
    _onWatched = nullptr;
    if (closed) closed(_watched);
}

void HouseAdScreen::Describe(Engine::TypeBuilder<HouseAdScreen>& t) {
    t.Operation("Close", &HouseAdScreen::Close);
}

}  // namespace Wispmarsh
