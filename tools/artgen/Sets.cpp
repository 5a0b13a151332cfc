/*
 * Generates the garden as one tree of JSON nodes. MainMenuSet makes a single Rng, calls a builder
 * for each piece of scenery and pushes the results into the children of the root group. Stems,
 * Flowers, Hedge and Tree draw from that one generator, so the order of these calls and the number
 * of draws in them decide the layout, while the other builders use fixed numbers. Flowers,
 * mushroom, shed and tree are groups placed at y = -1.4, the level of the lawn, with their parts
 * in coordinates local to the group.
 */
#include "tools/artgen/Sets.h"

#include <cmath>
#include <glm/glm.hpp>
#include <random>
#include <string>

#include "tools/artgen/SceneJson.h"

namespace ArtGen {
namespace {

// The fixed seed makes a new Rng repeat the same sequence. Pass it by reference: a copy would hand
// out the same numbers a second time.
struct Rng {
    std::mt19937 gen{20240611u};
    float Range(float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); }
    // The distribution includes both ends, hence n - 1: Pick(3) gives 0, 1 or 2. n has to be at
    // least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
};

const Json kGrass = {{"doubleSided", true}, {"sway", 0.18}, {"rim", 0.45}};
const Json kDew = {{"blend", "Transparent"}, {"gloss", 0.9}, {"emissive", Json::array({0.2, 0.24, 0.28, 0})}};

Json Lawn() {
    Json parts = Json::array();
    parts.push_back(Node("Soil", Vec(0, -2.9f, 14), Vec(70, 2.4f, 44),
                         Json::array({Mesh("Box", Color(0.40f, 0.28f, 0.17f))})));
    // Mown bands: two greens that alternate with depth, as a striped lawn does.
    for (int i = 0; i < 9; ++i) {
        // The step of 5 equals the depth scale, so with a unit box the bands meet edge to edge,
        // from z = -8.5 to 36.5. Their tops come to -1.65 + 0.25 = -1.4, the height at which the
        // stems and flowers start.
        float z = -6.0f + i * 5.0f;
        Json c = i % 2 ? Color(0.33f, 0.55f, 0.22f) : Color(0.29f, 0.50f, 0.20f);
        parts.push_back(Node("Band" + std::to_string(i), Vec(0, -1.65f, z), Vec(70, 0.5f, 5.0f),
                             Json::array({Mesh("Box", c)})));
    }
    return Group("Lawn", parts);
}

Json Stems(Rng& rng) {
    Json stems = Json::array();
    const char* blades[] = {"GrassBlade", "GrassBlade2", "GrassBlade3"};
    for (int i = 0; i < 70; ++i) {
        float x = rng.Range(-16, 16), z = rng.Range(1.5f, 9.0f);
        // A stem at x = 1, z = 2 is dropped, one at x = 1, z = 4 stays. The skip comes before the
        // other draws, so a dropped stem uses up two random values and leaves a gap in the Stem
        // numbers.
        if (std::abs(x) < 2.2f && z < 3.0f) continue;  // keep the spider's spot clear
        // Stems further back are taller, by 5% per unit of z: at z = 9 the factor is 1.45, so a
        // drawn height of 4 becomes 5.8.
        float h = rng.Range(1.6f, 4.8f) * (1.0f + z * 0.05f);
        // One offset goes into both red and green, which varies the brightness without a random
        // shift between the two.
        float g = rng.Range(0.0f, 0.08f);
        Json n = Node("Stem" + std::to_string(i), Vec(x, -1.4f, z), Vec(rng.Range(2.0f, 3.2f), h, 2),
                      Json::array({Mesh(blades[rng.Pick(3)], Color(0.34f + g, 0.62f + g, 0.24f), kGrass)}),
                      Vec(0, rng.Range(-25, 25), rng.Range(-6, 6)));
        stems.push_back(n);
        // Stems 0, 7, 14 and so on get a drop, at most ten in all, since a stem skipped above gets
        // none. The drop sits at 98% of the height: for h = 3 that is -1.4 + 2.94 = 1.54.
        if (i % 7 == 0)
            stems.push_back(Node("Dew" + std::to_string(i), Vec(x + 0.1f, -1.4f + h * 0.98f, z - 0.05f),
                                 Vec(0.16f, 0.16f, 0.16f),
                                 Json::array({Mesh("Sphere", Color(0.85f, 0.95f, 1.0f, 0.8f), kDew)})));
    }
    // Short tufts along the front edge, away from the middle where the spider stands.
    for (int i = 0; i < 26; ++i) {
        float x = rng.Range(-9, 9);
        // Moves a tuft outwards instead of dropping it, so all 26 are kept: x = 1 becomes 3.6 and
        // x = -0.5 becomes -3.1. Exactly 0 goes to the right, to 2.6.
        if (std::abs(x) < 2.6f) x += x < 0 ? -2.6f : 2.6f;
        stems.push_back(Node("Tuft" + std::to_string(i), Vec(x, -1.45f, rng.Range(-2.6f, -1.2f)),
                             Vec(rng.Range(1.2f, 2.0f), rng.Range(0.5f, 1.1f), 1.5f),
                             Json::array({Mesh(blades[rng.Pick(3)], Color(0.38f, 0.66f, 0.26f), kGrass)}),
                             Vec(0, rng.Range(-30, 30), rng.Range(-12, 12))));
    }
    return Group("Stems", stems);
}

Json Flowers(Rng& rng) {
    Json out = Json::array();
    // The Pick(4) below has to match the number of colours here.
    const Json petals[] = {Color(1, 1, 1), Color(1.0f, 0.78f, 0.86f), Color(1.0f, 0.86f, 0.35f),
                           Color(0.74f, 0.66f, 1.0f)};
    for (int i = 0; i < 14; ++i) {
        float x = rng.Range(-15, 15), z = rng.Range(4, 11);
        // The same clearing as in Stems, but wider and deeper, and again a skip leaves a gap in
        // the numbering.
        if (std::abs(x) < 3 && z < 5) continue;
        float h = rng.Range(1.2f, 2.6f);
        Json f = Group("Flower" + std::to_string(i), Json::array());
        // Group writes no position, so it is added here. The parts below are local to it, with y =
        // 0 at the ground.
        f["position"] = Vec(x, -1.4f, z);
        // Placed at half of h and scaled by h, a centred cylinder of unit height reaches from the
        // ground to h, where the petals and the heart are put.
        f["children"].push_back(Node("Stalk", Vec(0, h * 0.5f, 0), Vec(0.07f, h, 0.07f),
                                     Json::array({Mesh("Cylinder", Color(0.32f, 0.56f, 0.22f))})));
        f["children"].push_back(
            Node("Petals", Vec(0, h, -0.02f), Vec(0.9f, 0.9f, 0.9f),
                 Json::array({Mesh("Flower", petals[rng.Pick(4)], {{"doubleSided", true}, {"rim", 0.2}})}),
                 Vec(-15, 0, rng.Range(0, 70))));
        // At z = -0.1 the heart lies in front of the petals at -0.02, as the cameras look along
        // +z.
        f["children"].push_back(Node("Heart", Vec(0, h, -0.1f), Vec(0.28f, 0.28f, 0.16f),
                                     Json::array({Mesh("Sphere", Color(1.0f, 0.78f, 0.2f))})));
        out.push_back(f);
    }
    return Group("Flowers", out);
}

Json Mushroom() {
    Json m = Group("Mushroom", Json::array());
    m["position"] = Vec(3.2f, -1.4f, 1.2f);
    m["children"].push_back(Node("Stem", Vec(0, 0.45f, 0), Vec(0.45f, 0.9f, 0.45f),
                                 Json::array({Mesh("Cylinder", Color(0.97f, 0.93f, 0.84f))})));
    m["children"].push_back(
        Node("Cap", Vec(0, 0.82f, 0), Vec(1.5f, 0.9f, 1.5f),
             Json::array({Mesh("Hemisphere", Color(0.88f, 0.22f, 0.16f), {{"gloss", 0.35}})})));
    const float dots[][3] = {
        {-0.35f, 1.12f, -0.5f}, {0.3f, 1.2f, -0.45f}, {0.0f, 1.3f, -0.25f}, {0.5f, 0.98f, -0.5f}};
    // The count has to match the dots table. The dots have negative z, so they show on the side of
    // the cap that faces the camera.
    for (int i = 0; i < 4; ++i)
        m["children"].push_back(Node("Dot" + std::to_string(i), Vec(dots[i][0], dots[i][1], dots[i][2]),
                                     Vec(0.2f, 0.1f, 0.2f),
                                     Json::array({Mesh("Sphere", Color(1, 0.97f, 0.92f))})));
    return m;
}

Json Fence() {
    Json out = Json::array();
    const Json wood = Color(0.93f, 0.88f, 0.78f);
    for (int i = 0; i < 26; ++i) {
        // Pickets run from x = -26 to 26.5. With unit meshes they are 1.1 wide with gaps of 1, and
        // a picket ends at 0.6 + 2.2 = 2.8, just where its tip begins (3.1 - 0.3).
        float x = -26.0f + i * 2.1f;
        out.push_back(Node("Picket" + std::to_string(i), Vec(x, 0.6f, 15), Vec(1.1f, 4.4f, 0.25f),
                           Json::array({Mesh("Box", wood)})));
        out.push_back(Node("Tip" + std::to_string(i), Vec(x, 3.1f, 15), Vec(1.1f, 0.6f, 0.25f),
                           Json::array({Mesh("Prism", wood)})));
    }
    out.push_back(Node("RailLow", Vec(0, -0.4f, 15.3f), Vec(56, 0.35f, 0.2f),
                       Json::array({Mesh("Box", Color(0.82f, 0.76f, 0.66f))})));
    out.push_back(Node("RailHigh", Vec(0, 1.9f, 15.3f), Vec(56, 0.35f, 0.2f),
                       Json::array({Mesh("Box", Color(0.82f, 0.76f, 0.66f))})));
    return Group("Fence", out);
}

Json Hedge(Rng& rng) {
    Json out = Json::array();
    for (int i = 0; i < 30; ++i) {
        // The jitter can pull two neighbours at most 2.1 + 1 = 3.1 apart, less than the smallest
        // bush scale of 3.2, so spheres of unit diameter still overlap in x.
        float x = -30.0f + i * 2.1f + rng.Range(-0.5f, 0.5f);
        float s = rng.Range(3.2f, 4.6f);
        float g = rng.Range(-0.04f, 0.04f);
        out.push_back(Node("Bush" + std::to_string(i),
                           Vec(x, rng.Range(2.2f, 3.6f), 19 + rng.Range(-0.8f, 0.8f)), Vec(s, s * 0.9f, s),
                           Json::array({Mesh("Sphere", Color(0.24f + g, 0.46f + g, 0.26f))})));
    }
    // A long box low in the hedge, slightly behind the row of bushes, backs the gaps under them.
    out.push_back(Node("Body", Vec(0, 0.4f, 19.5f), Vec(64, 4, 3.5f),
                       Json::array({Mesh("RoundedBox", Color(0.22f, 0.42f, 0.24f))})));
    return Group("Hedge", out);
}

Json Shed() {
    Json s = Group("Shed", Json::array());
    s["position"] = Vec(11, -1.4f, 26);
    s["rotation"] = Vec(0, -18, 0);
    auto& c = s["children"];
    c.push_back(
        Node("Walls", Vec(0, 3.5f, 0), Vec(9, 7, 7), Json::array({Mesh("Box", Color(0.55f, 0.68f, 0.78f))})));
    c.push_back(Node("Roof", Vec(0, 8.4f, 0), Vec(10.4f, 3.2f, 8),
                     Json::array({Mesh("Prism", Color(0.72f, 0.34f, 0.26f))})));
    // Walls 7 deep have their front at z = -3.5. The door and window, centred at -3.55 and 0.2
    // thick, stand 0.15 proud of it, so their faces don't coincide with the wall and flicker.
    c.push_back(Node("Door", Vec(-1.6f, 2.6f, -3.55f), Vec(2.6f, 5.2f, 0.2f),
                     Json::array({Mesh("Box", Color(0.42f, 0.52f, 0.62f))})));
    c.push_back(Node("Window", Vec(2.2f, 4.2f, -3.55f), Vec(2.2f, 1.8f, 0.2f),
                     Json::array({Mesh("Box", Color(1.0f, 0.93f, 0.7f),
                                       {{"emissive", Json::array({0.25, 0.2, 0.1, 0})}})})));
    return s;
}

Json Tree(Rng& rng) {
    Json t = Group("Tree", Json::array());
    t["position"] = Vec(-15, -1.4f, 30);
    auto& c = t["children"];
    c.push_back(Node("Trunk", Vec(0, 5, 0), Vec(1.6f, 10, 1.6f),
                     Json::array({Mesh("Cylinder", Color(0.45f, 0.32f, 0.22f))})));
    // The blobs are centred between y = 11 and 16, above the middle of a trunk scaled to 10, and
    // their size of 6 to 9 against an x spread of 4 either way merges them into one crown.
    for (int i = 0; i < 7; ++i) {
        float s = rng.Range(6, 9);
        c.push_back(Node("Leaves" + std::to_string(i),
                         Vec(rng.Range(-4, 4), rng.Range(11, 16), rng.Range(-2, 2)), Vec(s, s * 0.85f, s),
                         Json::array({Mesh("Sphere", Color(0.30f + rng.Range(0, 0.06f),
                                                           0.54f + rng.Range(0, 0.06f), 0.28f))})));
    }
    return t;
}

Json Fly(const std::string& name, float x, float y, float z) {
    Json f = Group(name, Json::array());
    f["position"] = Vec(x, y, z);
    // The halo sits on the group itself, so it moves with the body and wings when the group is
    // moved.
    f["components"] = Json::array(
        {{{"type", "Halo"}, {"color", Color(1.0f, 0.82f, 0.35f, 0.7f)}, {"size", 1.6}, {"pulse", 0.2}}});
    auto& c = f["children"];
    c.push_back(Node("Body", Vec(0, 0, 0), Vec(0.36f, 0.26f, 0.26f),
                     Json::array({Mesh("Sphere", Color(0.12f, 0.11f, 0.13f), {{"gloss", 0.4}})})));
    const Json wing = {{"blend", "Transparent"}, {"doubleSided", true}, {"unlit", true}};
    // Both wings use one mesh. Turning it by 150 and by 30 degrees about z gives mirrored
    // directions, since 150 = 180 - 30, without a negative scale.
    c.push_back(Node("WingL", Vec(-0.05f, 0.12f, 0), Vec(0.45f, 0.24f, 0.24f),
                     Json::array({Mesh("Wing", Color(0.85f, 0.92f, 1.0f, 0.5f), wing)}), Vec(0, 0, 150)));
    c.push_back(Node("WingR", Vec(0.05f, 0.12f, 0), Vec(0.45f, 0.24f, 0.24f),
                     Json::array({Mesh("Wing", Color(0.85f, 0.92f, 1.0f, 0.5f), wing)}), Vec(0, 0, 30)));
    return f;
}

}  // namespace

Json MainMenuSet() {
    // A new Rng per call gives the same garden again. Adding, removing or reordering a draw in
    // Stems changes the flowers, hedge and tree after it too; the builders that take no rng can
    // move freely.
    Rng rng;
    Json set = Group("MainMenu_Set", Json::array());
    auto& c = set["children"];
    c.push_back(Lawn());
    c.push_back(Stems(rng));
    c.push_back(Flowers(rng));
    c.push_back(Mushroom());
    c.push_back(Fence());
    c.push_back(Hedge(rng));
    c.push_back(Shed());
    c.push_back(Tree(rng));
    c.push_back(Fly("Fly1", -3.4f, 2.6f, 3.0f));
    c.push_back(Fly("Fly2", 4.6f, 3.4f, 5.0f));
    c.push_back(Fly("Fly3", -7.5f, 1.2f, 6.0f));
    // Turned by 90 degrees about x to lie flat, and 0.02 above the lawn at -1.4 so that the two
    // surfaces don't fight for depth.
    c.push_back(Node(
        "SpiderShadow", Vec(0, -1.38f, 0.2f), Vec(1, 1, 1),
        Json::array({{{"type", "SpriteRenderer"}, {"sprite", "Shadow"}, {"size", Json::array({3.2, 1.6})}}}),
        Vec(90, 0, 0)));
    return set;
}

}  // namespace ArtGen
