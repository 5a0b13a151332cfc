/*
 * Turns names, vectors and numbers into the small JSON objects and arrays that the clip and set
 * generators nest into scenes and tracks. An optional argument left as null JSON writes no key.
 */
#include "tools/artgen/SceneJson.h"

namespace ArtGen {

Json Vec(float x, float y, float z) {
    return Json::array({x, y, z});
}
Json Vec(glm::vec3 v) {
    return Vec(v.x, v.y, v.z);
}
Json Color(float r, float g, float b, float a) {
    return Json::array({r, g, b, a});
}
Json Color(glm::vec3 c, float a) {
    return Color(c.r, c.g, c.b, a);
}

Json Mesh(const std::string& mesh, const Json& color, const Json& material) {
    Json c = {{"type", "MeshRenderer"}, {"mesh", mesh}, {"color", color}};
    if (!material.is_null()) c["material"] = material;
    return c;
}

Json Node(const std::string& name, const Json& pos, const Json& scale, Json components,
          const Json& rotation) {
    Json n = {{"name", name}, {"position", pos}, {"scale", scale}, {"components", std::move(components)}};
    if (!rotation.is_null()) n["rotation"] = rotation;
    return n;
}

// Writes neither position nor components; callers such as Fly in Sets.cpp add them afterwards by
// key.
Json Group(const std::string& name, Json children) {
    return {{"name", name}, {"children", std::move(children)}};
}

Json Key(float t, glm::vec3 v) {
    return {{"time", t}, {"value", Json::array({v.x, v.y, v.z})}};
}

}  // namespace ArtGen
