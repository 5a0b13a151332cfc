// Sets: the 3D scenery written as content prefabs - the main menu's garden corner (lawn, stems
// with dew, flowers, a mushroom, fence, hedge, shed and a tree, a few glowing flies), laid out by
// a seeded random source so it is the same on every run of the generator.
#pragma once

#include <nlohmann/json.hpp>

namespace ArtGen {

// The garden around the main menu's spider (which stands at the origin); cameras look along +z.
nlohmann::json MainMenuSet();

}  // namespace ArtGen
