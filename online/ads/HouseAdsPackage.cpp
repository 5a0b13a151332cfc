/*
 * Serves a single house-ad clip from local content and answers each request through a queue of
 * notices instead of calling back at once. Initialise, Load and Show post closures into the Shared
 * object, and Pump runs them later, so nothing is reported until the owner calls Pump. Initialise
 * has to succeed first, because it puts the hidden screen below the host node and CreateRewardedAd
 * returns null without it. A unit then goes through Load, Show and the screen's closing, with its
 * flags kept in a state object that queued notices reach only through a weak pointer.
 */
#include "online/ads/HouseAdsPackage.h"

#include <stdexcept>
#include <utility>

#include "engine/content/Content.h"
#include "engine/core/Lookup.h"
#include "online/ads/HouseAdScreen.h"

namespace Wispmarsh {

// Held by shared_ptr from the package, its units and the queued notices, so a notice can still
// read the settings and the screen handle when it runs.
struct HouseAdsPackage::Shared {
    Engine::Handle<Engine::Node> host;
    HouseAdSettings settings;
    Engine::Handle<HouseAdScreen> screen;
    std::deque<std::function<void()>> due;  // delivered by the next Pump
    ImpressionListener impression;

    void Post(std::function<void()> notice) { due.push_back(std::move(notice)); }
};

namespace {

using Shared = HouseAdsPackage::Shared;

// One rewarded unit: at most one clip loaded, and at most one showing at a time. Notices posted
// for a unit that is gone by the time they are due are dropped.
class HouseRewardedAd final : public RewardedAdUnit {
public:
    HouseRewardedAd(std::shared_ptr<Shared> shared, std::string id, RewardedAdNotices notices)
        : _shared(std::move(shared)), _state(std::make_shared<State>()) {
        _state->id = std::move(id);
        _state->notices = std::move(notices);
    }

    // A call during a pending load or a showing is ignored without a notice. Loading an already
    // loaded unit reads the clip again, and a failure then takes the loaded state away.
    void Load() override {
        if (_state->loading || _state->showing) return;
        _state->loading = true;
        _shared->Post([weak = Weak(), shared = _shared] {
            // The locked pointer also keeps the state and its callbacks alive while a callback
            // runs, even if that callback destroys the unit.
            auto state = weak.lock();
            if (!state) return;
            state->loading = false;
            std::string error;
            double length = 0;
            if (HouseAdsPackage::ReadClipLength(shared->settings.clip, length, error)) {
                state->loaded = true;
                state->length = length;
                if (state->notices.loaded) state->notices.loaded();
            } else {
                state->loaded = false;
                if (state->notices.failedToLoad) state->notices.failedToLoad(error);
            }
        });
    }

    bool IsLoaded() const override { return _state->loaded; }
    bool IsShowing() const override { return _state->showing; }

    void Show() override {
        if (!_state->loaded) throw std::logic_error("no house ad is loaded");
        // Reached when a reload was pending as the showing began: Load, Show, then Pump sets
        // loaded again while showing is still true.
        if (_state->showing) throw std::logic_error("the house ad is already showing");
        // Spent before the screen is tried, so a failed showing needs a new Load as well.
        _state->loaded = false;
        HouseAdScreen* screen = _shared->screen.Get();
        const auto weak = Weak();
        // The reward is reported as the player leaves a clip watched to its end, just before the
        // closing, so the game below sees both once it is back on screen.
        auto watched = [] {};
        // The showing flag drops at once, while the notices wait for a Pump. A Load between the
        // two is therefore accepted.
        auto closed = [weak, shared = _shared](bool watchedToEnd) {
            if (auto state = weak.lock()) state->showing = false;
            shared->Post([weak, watchedToEnd, type = shared->settings.rewardType,
                          amount = shared->settings.rewardAmount] {
                auto state = weak.lock();
                if (!state) return;
                if (watchedToEnd && state->notices.userRewarded) state->notices.userRewarded(type, amount);
                if (state->notices.closed) state->notices.closed();
            });
        };
        // The handle gives null before initialisation and once the screen's node is gone; both end
        // in failedToShow, as does a refused Open.
        if (!screen ||
            !screen->Open(_shared->settings.clip, static_cast<float>(_state->length), watched, closed)) {
            _shared->Post([weak] {
                if (auto state = weak.lock(); state && state->notices.failedToShow)
                    state->notices.failedToShow("the house ad's screen cannot play the clip");
            });
            return;
        }
        _state->showing = true;
        // Queued as soon as Open succeeds, so a later closing lands behind it and shown is
        // reported before the reward and closed.
        _shared->Post([weak, shared = _shared] {
            auto state = weak.lock();
            if (!state) return;
            if (state->notices.shown) state->notices.shown();
            if (shared->impression) shared->impression(state->id, "house ad " + shared->settings.clip);
        });
    }

private:
    // Kept apart from the unit so that destroying the unit expires the weak pointers in the queue.
    struct State {
        std::string id;
        RewardedAdNotices notices;
        bool loading = false;
        bool loaded = false;
        bool showing = false;
        double length = 0;
    };
    std::weak_ptr<State> Weak() const { return _state; }

    std::shared_ptr<Shared> _shared;
    std::shared_ptr<State> _state;
};

}  // namespace

HouseAdsPackage::HouseAdsPackage(Engine::Node& host, HouseAdSettings settings)
    : _shared(std::make_shared<Shared>()) {
    // A handle rather than a reference, because the node may be destroyed before the queued
    // initialisation looks for it.
    _shared->host = host.GetHandle();
    _shared->settings = std::move(settings);
}

// The screen stays below the adapter's node and goes with it.
HouseAdsPackage::~HouseAdsPackage() = default;

void HouseAdsPackage::Initialise(const std::string&, std::function<void()> completed,
                                 InitialisationFailed failed) {
    _shared->Post([shared = _shared, completed = std::move(completed), failed = std::move(failed)] {
        Engine::Node* host = shared->host.Get();
        if (!host) {
            if (failed) failed("the ads adapter is gone");
            return;
        }
        auto layout = Engine::Content::LoadPrefab(shared->settings.screen);
        if (!layout) {
            if (failed) failed("no house ad screen \"" + shared->settings.screen + "\"");
            return;
        }
        auto* screen = layout->GetComponent<HouseAdScreen>();
        if (!screen) {
            if (failed)
                failed("the house ad screen \"" + shared->settings.screen + "\" has no HouseAdScreen");
            return;
        }
        // A clone is added, leaving the loaded prefab unchanged, and it is hidden before it joins
        // the node so that it does not appear until a showing.
        auto copy = layout->Clone();
        copy->SetShown(false);
        Engine::Node& node = host->AddChild(copy);
        // Set before completed runs, so that callback can already create units.
        shared->screen = node.GetComponent<HouseAdScreen>()->GetHandle<HouseAdScreen>();
        if (completed) completed();
    });
}

std::unique_ptr<RewardedAdUnit> HouseAdsPackage::CreateRewardedAd(const std::string& adUnitId,
                                                                  RewardedAdNotices notices) {
    if (!_shared->screen.Get()) return nullptr;
    return std::make_unique<HouseRewardedAd>(_shared, adUnitId, std::move(notices));
}

void HouseAdsPackage::Pump() {
    // Copied on each Pump because the units see only Shared; a listener set after construction
    // takes effect here.
    _shared->impression = _impression;
    // Notices posted while these run are due next time.
    std::deque<std::function<void()>> due;
    // Swapping also keeps the loop valid, since a push into the deque being iterated would
    // invalidate its iterators.
    due.swap(_shared->due);
    for (auto& notice : due) notice();
}

HouseAdScreen* HouseAdsPackage::Screen() const {
    return _shared->screen.Get();
}

// Use length only when this returns true: it is already overwritten when the range or content
// check fails. The error text is set on each false return.
bool HouseAdsPackage::ReadClipLength(const std::string& clip, double& length, std::string& error) {
    if (clip.empty() || !Engine::Content::Exists(clip)) {
        error = "the house ad clip \"" + clip + "\" is missing";
        return false;
    }
    try {
        const auto j = Engine::Content::ReadJson(clip);
        const auto found = j.find("length");
        if (found == j.end() || !found->is_number()) {
            error = "the house ad clip \"" + clip + "\" states no length";
            return false;
        }
        length = found->get<double>();
        // Written as a negated test so that NaN is refused too. 600 passes, while 0 and 600.5 do
        // not.
        if (!(length > 0 && length <= 600)) {
            error = "the house ad clip \"" + clip + "\" has a length out of range";
            return false;
        }
        if (!j.contains("scene") && !j.contains("frames")) {
            error = "the house ad clip \"" + clip + "\" shows nothing";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = "the house ad clip \"" + clip + "\" cannot be read: " + e.what();
        return false;
    }
}

}  // namespace Wispmarsh
