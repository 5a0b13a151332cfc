// TutorialClip: the tutorial video - a short in-engine clip of a spider swinging from one stem to
// the next while a hand shows the press.
#pragma once

#include "tools/artgen/VideoClip.h"

namespace ArtGen {

VideoClip MakeTutorialClip();

}  // namespace ArtGen
