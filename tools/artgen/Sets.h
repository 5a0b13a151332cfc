// Sets: the 3D scenery written as content prefabs - the main menu's garden corner (lawn, stems
// with dew, flowers, a mushroom, fence, hedge, shed and a tree, a few glowing flies), laid out by
// a seeded random source so it is the same on every run of the generator.
#pragma once

#include <nlohmann/json.hpp>

namespace ArtGen {

// The garden around the main menu's spider (which stands at the origin); cameras look along +z.
nlohmann::json MainMenuSet();

}  // namespace ArtGen

namespace ArtGen {

// The tutorial video: a short in-engine clip of a spider swinging from one stem to the next while
// a hand shows the press, as a prefab with its own camera plus its animation clip and controller.
struct TutorialClip {
    nlohmann::json clip;        // Video/Tutorial: what the video player plays
    nlohmann::json scene;       // Video/TutorialScene
    nlohmann::json animation;   // Animations/Video/Tutorial
    nlohmann::json controller;  // Animations/Video/TutorialController
};
TutorialClip MakeTutorialClip();

}  // namespace ArtGen
