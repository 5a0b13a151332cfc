// AccessoryModels: the accessories a spider can wear, each a handful of the engine's built-in
// meshes, and the prefab a model becomes in the content folder.
//
// Parts are placed in the space of the spiders' "AccessoryNode", which floats just above the head:
// the head (the body sphere) is centred at (0, -1, 0) with radii 0.8 x 0.75 x 0.75, its crown at
// y = -0.25, its face towards -z with the eyes at (+-0.42, -0.67, -0.93). Hats sit on the crown,
// glasses in front of the eyes, scarves and ties round the lower body.
//
//   for (const AccessoryArt::Model& m : AccessoryArt::Models())
//       std::ofstream(dir / (m.name + ".json")) << AccessoryArt::Prefab(m).dump(1);
#pragma once

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace AccessoryArt {

struct Part {
    std::string mesh;          // a built-in mesh name
    glm::vec3 position{0.0f};  // relative to the accessory node
    glm::vec3 rotation{0.0f};  // Euler degrees, as content files write them
    glm::vec3 scale{1.0f};
    glm::vec4 color{1.0f};
    float gloss = 0.0f;
    bool unlit = false;
    bool doubleSided = false;
};

struct Model {
    std::string name;  // the accessory's key in the table
    std::vector<Part> parts;
};

// Every accessory of the table after "no accessory", in table order.
const std::vector<Model>& Models();
// The sign drawn as the picture of "no accessory", which has no model to wear.
const Model& NoAccessorySign();
// The model as a prefab: a root named after the accessory with one child per part.
nlohmann::json Prefab(const Model& model);

}  // namespace AccessoryArt
