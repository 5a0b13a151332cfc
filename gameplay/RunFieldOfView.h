// RunFieldOfView: the run camera's vertical field of view for a screen shape. The camera stands far
// off to the side, so a few degrees decide how much lawn is seen: 3.1 degrees on wide screens
// (aspect ratio width / height of 1.7 or more), 5 degrees on narrow ones (1.3 or less) and a
// straight line between the two, which gives 4.05 degrees at 1.5.
#pragma once

namespace Wispmarsh {

inline constexpr float kRunFieldOfViewWide = 3.1f;
inline constexpr float kRunFieldOfViewNarrow = 5.0f;

float RunFieldOfView(float aspectRatio);

}  // namespace Wispmarsh
