/*
 * Rules out record holders first, then matches the round count exactly, so 4 or 12 rounds give
 * page 0.
 */
#include "gameplay/WebTutorialOffer.h"

namespace Wispmarsh {

WebTutorialOffer ChooseWebTutorialOffer(float recordDistance, int roundsPlayed, bool giftNotAvailable) {
    // A record of exactly 500 already counts.
    if (recordDistance >= kWebTutorialRecordDistance) return {};
    switch (roundsPlayed) {
        case 3:
            return {1, false};
        case 6:
            return giftNotAvailable ? WebTutorialOffer{2, true} : WebTutorialOffer{3, false};
        case 9:
            return {3, false};
        default:
            return {};
    }
}

}  // namespace Wispmarsh
