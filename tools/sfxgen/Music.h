// Music: the two seamless music loops - a gentle one for the menus and a quicker one for the run.
// Each is a handful of synthesised instruments playing written parts (pad, bass, arpeggio, melody,
// light drums). Notes are mixed into a buffer that wraps at the loop's end, so a note still ringing
// when the loop ends is heard at its start and the loop joins without a seam.
#pragma once

#include "tools/sfxgen/Synth.h"

namespace Sfx::Music {

Buffer MenuLoop();  // 80 beats a minute, 12 bars: 36 s
Buffer RunLoop();   // 120 beats a minute, 16 bars: 32 s

}  // namespace Sfx::Music
