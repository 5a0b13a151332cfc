// The small builders every generated scene, prefab and clip is written with: vectors, colours,
// mesh renderers, nodes and animation keys, as the content loader reads them.
#pragma once

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace ArtGen {

using Json = nlohmann::json;

Json Vec(float x, float y, float z);
Json Vec(glm::vec3 v);
Json Color(float r, float g, float b, float a = 1.0f);
Json Color(glm::vec3 c, float a = 1.0f);
// A MeshRenderer of a mesh by name; the material only when given.
Json Mesh(const std::string& mesh, const Json& color, const Json& material = Json());
// The rotation only when given.
Json Node(const std::string& name, const Json& pos, const Json& scale, Json components = Json::array(),
          const Json& rotation = Json());
Json Group(const std::string& name, Json children);
// One key of a vector track.
Json Key(float t, glm::vec3 v);

}  // namespace ArtGen
