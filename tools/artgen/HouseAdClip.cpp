/*
 * Builds a five-second clip of six spiders swinging on webs from a row of stems, as JSON for a
 * scene and its animation. MakeHouseAdClip walks the kLooks table and for one entry adds a stem, a
 * tip, the spider made by Spider() and a web ribbon, then samples the swing into a position track.
 * Tracks and ribbons refer to nodes by name, so the names pushed into the scene and the paths
 * written into the tracks have to be the same strings. The fly and the camera get their tracks
 * after the row is done.
 */
#include "tools/artgen/HouseAdClip.h"

#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <string>

namespace ArtGen {
namespace {

// The six types as the game shows them: fur and body colours, and what sets each apart.
struct Look {
    // Spider() appends this to "Spider" for the node name and compares it to choose an extra part,
    // and MakeHouseAdClip builds the track path from it. Renaming an entry means changing those
    // comparisons too, and two equal names would give two nodes one path.
    const char* name;
    glm::vec3 fur;
    glm::vec3 body;
};
constexpr std::array<Look, 6> kLooks{{
    {"Vanilla", {0.55f, 0.36f, 0.22f}, {0.36f, 0.23f, 0.14f}},
    {"Friendly", {0.45f, 0.70f, 0.95f}, {0.30f, 0.50f, 0.75f}},
    {"Catchy", {0.35f, 0.70f, 0.30f}, {0.22f, 0.50f, 0.20f}},
    {"Challenge", {0.12f, 0.12f, 0.14f}, {0.70f, 0.12f, 0.12f}},
    {"King", {0.50f, 0.30f, 0.70f}, {0.36f, 0.20f, 0.52f}},
    {"Zombie", {0.50f, 0.58f, 0.45f}, {0.38f, 0.45f, 0.34f}},
}};

// The camera looks from negative z, so the face sits at negative z, with the pupils further out
// than the eyes. Both pupils are shifted by 0.04 in x and -0.04 in y from their eye, which turns
// the gaze to one side. WebStart is an empty node that marks where the web is attached.
Json Spider(const Look& look, glm::vec3 at) {
    Json s = {{"name", std::string("Spider") + look.name}, {"position", Vec(at)}};
    Json parts =
        Json::array({Node("Body", Vec(0, 0, 0), Vec(1.5f, 1.4f, 1.4f),
                          Json::array({Mesh("Sphere", Color(look.body), {{"rim", 0.7}})})),
                     Node("Fur", Vec(0, 0, -0.3f), Vec(1, 1, 1),
                          Json::array({{{"type", "SpriteRenderer"},
                                        {"sprite", "Fur"},
                                        {"size", Json::array({2.2, 2.2})},
                                        {"color", Color(look.fur)}}})),
                     Node("EyeL", Vec(-0.38f, 0.28f, -0.85f), Vec(0.5f, 0.5f, 0.5f),
                          Json::array({Mesh("Sphere", Color({1, 1, 1}), {{"gloss", 0.7}})})),
                     Node("EyeR", Vec(0.38f, 0.28f, -0.85f), Vec(0.5f, 0.5f, 0.5f),
                          Json::array({Mesh("Sphere", Color({1, 1, 1}), {{"gloss", 0.7}})})),
                     Node("PupilL", Vec(-0.34f, 0.24f, -1.08f), Vec(0.27f, 0.27f, 0.27f),
                          Json::array({Mesh("Sphere", Color({0.05f, 0.05f, 0.07f}), {{"gloss", 1}})})),
                     Node("PupilR", Vec(0.42f, 0.24f, -1.08f), Vec(0.27f, 0.27f, 0.27f),
                          Json::array({Mesh("Sphere", Color({0.05f, 0.05f, 0.07f}), {{"gloss", 1}})})),
                     Node("WebStart", Vec(0, 0.6f, 0), Vec(1, 1, 1))});
    // A std::string makes the comparisons below go by content; comparing look.name itself would
    // compare pointers. Vanilla and Catchy match none of them and differ by colour alone.
    const std::string name = look.name;
    if (name == "King")
        parts.push_back(Node("Crown", Vec(0, 1.05f, -0.2f), Vec(0.7f, 0.55f, 0.7f),
                             Json::array({Mesh("Cone", Color({1.0f, 0.82f, 0.2f}), {{"gloss", 0.8}})})));
    if (name == "Challenge")
        parts.push_back(Node("Mark", Vec(0, -0.15f, -1.0f), Vec(0.45f, 0.3f, 0.2f),
                             Json::array({Mesh("Sphere", Color({0.85f, 0.15f, 0.15f}))})));
    if (name == "Friendly")
        parts.push_back(Node("Smile", Vec(0, -0.3f, -1.05f), Vec(0.35f, 0.2f, 0.2f),
                             Json::array({Mesh("Torus", Color({0.05f, 0.05f, 0.07f}))})));
    if (name == "Zombie")
        parts.push_back(Node("Stitch", Vec(0.3f, 0.55f, -0.95f), Vec(0.5f, 0.08f, 0.08f),
                             Json::array({Mesh("Box", Color({0.15f, 0.12f, 0.10f}))})));
    // The assignment copies parts, so extras have to be pushed before this line.
    s["children"] = parts;
    return s;
}

}  // namespace

VideoClip MakeHouseAdClip() {
    const float length = 5.0f;
    const float spacing = 5.2f, tipHeight = 10.0f, rope = 4.2f;
    const glm::vec3 grass(0.40f, 0.66f, 0.26f);
    const Json grassMaterial = {{"doubleSided", true}, {"sway", 0.25}, {"rim", 0.45}};

    VideoClip c = StartVideoClip("HouseAd", length);
    auto& k = c.scene["children"];
    k.push_back(ClipCamera(Vec(-3, 6, -36), 34));
    AddBackdrop(k, 90);

    auto& tracks = c.animation["tracks"];
    for (std::size_t i = 0; i < kLooks.size(); ++i) {
        // 2.5 is the middle of the indices 0 to 5, which centres the row on x = 0: spider 0 hangs
        // at -13 and spider 5 at 13. A seventh look would need 3 here.
        const float x = (static_cast<float>(i) - 2.5f) * spacing;
        const glm::vec3 tip(x, tipHeight + (i % 2 ? 0.8f : 0.0f), 0);
        const std::string id = std::to_string(i);
        k.push_back(
            Node("Stem" + id, Vec(tip.x - 0.3f, 0, 0.3f), Vec(3.0f, tip.y, 2),
                 Json::array({Mesh(i % 2 ? "GrassBlade2" : "GrassBlade", Color(grass), grassMaterial)})));
        k.push_back(Node("Tip" + id, Vec(tip), Vec(0.5f, 0.5f, 0.5f),
                         Json::array({Mesh("Sphere", Color({0.85f, 0.95f, 1}, 0.85f),
                                           {{"blend", "Transparent"},
                                            {"gloss", 0.9},
                                            {"emissive", Json::array({0.25, 0.3, 0.35, 0})}})})));
        // A wave along the row: each spider starts its swing a little after its neighbour.
        Json keys = Json::array();
        glm::vec3 first{};
        // 51 keys in steps of 0.1 s run from 0 to 5 s and so match length; a longer clip needs
        // more steps as well.
        for (int step = 0; step <= 50; ++step) {
            const float t = step * 0.1f;
            // A lag of 0.55 radians at 2.4 radians per second puts neighbours about 0.23 s apart.
            const float phase = t * 2.4f - static_cast<float>(i) * 0.55f;
            // The swing grows from 40% to full size: at most 15.2 degrees at t = 0 and 38 degrees
            // from t = 2 on, where min stops the growth.
            const float degrees = 38.0f * std::sin(phase) * std::min(1.0f, 0.4f + t * 0.3f);
            const float a = glm::radians(degrees);
            const glm::vec3 p = tip + glm::vec3(std::sin(a) * rope, -std::cos(a) * rope, 0);
            // The first key is also the node's own position, so scene and track agree at t = 0.
            if (step == 0) first = p;
            keys.push_back(Key(t, p));
        }
        const std::string spider = std::string("Spider") + kLooks[i].name;
        k.push_back(Spider(kLooks[i], first));
        k.push_back({{"name", "Web" + id},
                     {"components", Json::array({{{"type", "RibbonRenderer"},
                                                  {"start", spider + "/WebStart"},
                                                  {"end", "Tip" + id},
                                                  {"startWidth", 0.14},
                                                  {"endWidth", 0.07}}})}});
        tracks.push_back({{"path", spider}, {"property", "position"}, {"keys", keys}});
    }

    // A fly zips along the row, a little bouncy, and the camera drifts with it.
    k.push_back(Node("Fly", Vec(-18, 7, -1), Vec(0.5f, 0.36f, 0.36f),
                     Json::array({Mesh("Sphere", Color({0.12f, 0.11f, 0.13f})),
                                  {{"type", "Halo"},
                                   {"size", 4.0},
                                   {"pulse", 0.2},
                                   {"color", Color({1, 0.82f, 0.35f}, 0.75f)}}})));
    Json fly = Json::array(), camera = Json::array();
    for (int step = 0; step <= 20; ++step) {
        const float t = step * 0.25f;
        // The fly goes from x = -18 to 19.5 in 5 s. One bounce lasts about 1.26 s, so keys 0.25 s
        // apart give it roughly five samples.
        fly.push_back(Key(t, {-18.0f + t * 7.5f, 6.5f + 1.2f * std::sin(t * 5.0f), -1.0f}));
    }
    // The first key repeats the position passed to ClipCamera above; change the two together.
    camera.push_back(Key(0.0f, {-3, 6, -36}));
    camera.push_back(Key(length, {3, 6.5f, -33}));
    tracks.push_back({{"path", "Fly"}, {"property", "position"}, {"keys", fly}});
    tracks.push_back({{"path", "Camera"}, {"property", "position"}, {"keys", camera}});

    return c;
}

}  // namespace ArtGen
