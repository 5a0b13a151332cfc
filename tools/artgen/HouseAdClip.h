// HouseAdClip: the game's own promotional clip, played by the house ads as a rewarded video - the
// six spider types hanging from a row of stems, swinging one after another like a wave while a
// fly zips past and the camera drifts along, about five seconds as an in-engine clip (a prefab
// with its own camera, its animation clip and controller).
#pragma once

#include "tools/artgen/VideoClip.h"

namespace ArtGen {

VideoClip MakeHouseAdClip();

}  // namespace ArtGen
