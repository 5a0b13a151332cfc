// RegisterAudioTypes: makes the audio module's components known to content files and puts the
// audio service in place as the shell's Sounds role. Called once at start-up (game/Registration.cpp).
#pragma once

namespace Wispmarsh {

void RegisterAudioTypes();

}  // namespace Wispmarsh
