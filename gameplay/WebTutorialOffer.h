// WebTutorialOffer: which page of the web-tutorial popup, if any, comes between the end of a run and
// the end screen. Only players who have not yet run 500 are offered one, at the 3rd, 6th and 9th run
// of an app launch; the 6th also gives the gift accessory when it is still missing.
#pragma once

namespace Wispmarsh {

inline constexpr int kWebTutorialGiftAccessory = 26;
inline constexpr float kWebTutorialRecordDistance = 500.0f;

struct WebTutorialOffer {
    int page = 0;  // 0: none, straight to the end screen
    bool unlockGift = false;
};

WebTutorialOffer ChooseWebTutorialOffer(float recordDistance, int roundsPlayed, bool giftNotAvailable);

}  // namespace Wispmarsh
