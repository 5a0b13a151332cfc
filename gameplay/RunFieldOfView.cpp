/*
 * Clamps the aspect ratio at both ends and interpolates linearly in between.
 */
#include "gameplay/RunFieldOfView.h"

namespace Wispmarsh {

namespace {
constexpr float kWideAspect = 1.7f;
constexpr float kNarrowAspect = 1.3f;
}  // namespace

float RunFieldOfView(float aspectRatio) {
    if (aspectRatio >= kWideAspect) return kRunFieldOfViewWide;
    if (aspectRatio <= kNarrowAspect) return kRunFieldOfViewNarrow;
    // The wide angle is the smaller one, so the slope is negative: 1.4 gives 5 - 0.475 = 4.525.
    return kRunFieldOfViewNarrow + (aspectRatio - kNarrowAspect) *
                                       (kRunFieldOfViewWide - kRunFieldOfViewNarrow) /
                                       (kWideAspect - kNarrowAspect);
}

}  // namespace Wispmarsh
