/*
 * Keeps the accessories as tables of placed, coloured meshes and turns one of them into prefab
 * JSON. Small helpers build a part and adjust a copy of it, so calls can nest and a part on one
 * side of the face can supply its twin. Models holds the one list that Make builds on first use,
 * while the sign for no accessory is kept apart from it. Prefab only reads a model, so content
 * files and icons come from the same tables.
 */
#include "tools/accessoryart/AccessoryModels.h"

#include <cmath>

namespace AccessoryArt {

namespace {

using glm::vec3;
using glm::vec4;

// Rotation comes last so that it can default to zero, which Prefab then leaves out. Gloss, unlit
// and doubleSided keep the defaults of Part until a wrapper below sets them on a copy.
Part P(const char* mesh, vec3 position, vec3 scale, vec4 color, vec3 rotation = vec3(0.0f)) {
    Part p;
    p.mesh = mesh;
    p.position = position;
    p.rotation = rotation;
    p.scale = scale;
    p.color = color;
    return p;
}
Part Gloss(Part p, float gloss) {
    p.gloss = gloss;
    return p;
}
// The flag only travels into the prefab's material. The icon painter does not read it, as it fills
// triangles facing either way.
Part TwoSided(Part p) {
    p.doubleSided = true;
    return p;
}
Part Glowing(Part p) {
    p.unlit = true;
    return p;
}
vec3 Uniform(float s) {
    return vec3(s);
}
// Mirrors a part to the other side of the face (x and the rotations about y and z flip).
Part Mirror(Part p) {
    // A horn at x = -0.55 turned 50 degrees about z comes out at x = 0.55 turned -50. The scale
    // stays and the mesh itself is not flipped, so the twin is exact only for a mesh that is
    // symmetric in its own x.
    p.position.x = -p.position.x;
    p.rotation.y = -p.rotation.y;
    p.rotation.z = -p.rotation.z;
    return p;
}

// The palette: warm, slightly soft colours that read on the green lawn and the cream panels.
const vec4 kRed{0.86f, 0.2f, 0.18f, 1}, kDarkRed{0.62f, 0.12f, 0.12f, 1}, kWhite{0.97f, 0.96f, 0.93f, 1},
    kBlack{0.12f, 0.11f, 0.13f, 1}, kGold{1.0f, 0.78f, 0.2f, 1}, kSilver{0.82f, 0.85f, 0.9f, 1},
    kBrown{0.58f, 0.37f, 0.2f, 1}, kDarkBrown{0.32f, 0.2f, 0.11f, 1}, kNavy{0.2f, 0.24f, 0.58f, 1},
    kYellow{1.0f, 0.86f, 0.25f, 1}, kPink{0.96f, 0.45f, 0.66f, 1}, kBlue{0.26f, 0.5f, 0.9f, 1},
    kTeal{0.2f, 0.72f, 0.68f, 1}, kGrey{0.22f, 0.24f, 0.27f, 1}, kGreen{0.36f, 0.66f, 0.26f, 1},
    kPurple{0.56f, 0.28f, 0.76f, 1}, kCream{0.95f, 0.9f, 0.78f, 1}, kMetal{0.64f, 0.66f, 0.7f, 1};

// The order here is the order of Models() and so of the contact sheet. Each name also becomes a
// file name and the prefab's root name, so it must be unique. The inner blocks only limit the
// scope of shared parts, which lets two models both have a horn.
std::vector<Model> Make() {
    std::vector<Model> m;
    m.push_back({"Cap",
                 {P("Hemisphere", {0, -0.5f, 0}, {1.3f, 0.85f, 1.25f}, kRed),
                  P("Cylinder", {0, -0.5f, -0.62f}, {0.95f, 0.05f, 0.6f}, kDarkRed, {-8, 0, 0}),
                  P("Sphere", {0, -0.08f, 0}, Uniform(0.13f), kDarkRed)}});
    {
        // The quarter turn about x swings the disc's thin y scale, 0.06, round to z, so the lens
        // faces forwards. It shares x and y with the eye and stands 0.33 in front of it.
        Part lens =
            Gloss(P("Cylinder", {-0.42f, -0.67f, -1.26f}, {0.62f, 0.06f, 0.52f}, kBlack, {90, 0, 0}), 0.9f);
        Part arm = P("Box", {-0.76f, -0.62f, -0.86f}, {0.05f, 0.05f, 0.8f}, kGrey);
        m.push_back({"Sunglasses",
                     {lens, Mirror(lens), P("Box", {0, -0.6f, -1.26f}, {0.3f, 0.05f, 0.05f}, kGrey), arm,
                      Mirror(arm)}});
    }
    m.push_back({"Scarf",
                 {P("Torus", {0, -1.45f, 0}, {1.55f, 1.2f, 1.45f}, kRed),
                  P("Box", {0.35f, -1.75f, -0.62f}, {0.26f, 0.55f, 0.07f}, kRed, {0, 0, 12}),
                  P("Box", {0.12f, -1.7f, -0.66f}, {0.24f, 0.45f, 0.07f}, kCream, {0, 0, -8})}});
    m.push_back({"Crown",
                 {TwoSided(Gloss(P("Crown", {0, -0.42f, 0}, {0.9f, 0.55f, 0.85f}, kGold), 0.6f)),
                  Gloss(P("Torus", {0, -0.42f, 0}, {0.95f, 0.5f, 0.9f}, kGold), 0.6f),
                  Gloss(P("Sphere", {0, -0.28f, -0.43f}, Uniform(0.15f), kRed), 0.9f),
                  Gloss(P("Sphere", {-0.33f, -0.3f, -0.3f}, Uniform(0.1f), kBlue), 0.9f),
                  Gloss(P("Sphere", {0.33f, -0.3f, -0.3f}, Uniform(0.1f), kBlue), 0.9f)}});
    // The band is 0.02 wider than the tall cylinder in x and z, which keeps its surface outside
    // the black one. With equal widths the two would compete for the same depth.
    m.push_back({"TopHat",
                 {P("Cylinder", {0, -0.36f, 0}, {1.35f, 0.05f, 1.3f}, kBlack),
                  P("Cylinder", {0, 0.08f, 0}, {0.85f, 0.85f, 0.82f}, kBlack),
                  P("Cylinder", {0, -0.2f, 0}, {0.87f, 0.16f, 0.84f}, kDarkRed)}});
    {
        // Turned by -90 degrees about z, the cone's up direction points to +x. Its y scale of 0.42
        // then reaches from x = -0.42 to 0, so the wing and its mirror image meet at the knot.
        Part wing = P("Cone", {-0.42f, -1.5f, -0.62f}, {0.36f, 0.42f, 0.14f}, kPurple, {0, 0, -90});
        m.push_back({"BowTie",
                     {wing, Mirror(wing),
                      P("Sphere", {0, -1.5f, -0.66f}, {0.16f, 0.16f, 0.12f}, {0.42f, 0.2f, 0.6f, 1})}});
    }
    {
        Part cup = P("Cylinder", {-0.82f, -0.95f, 0}, {0.5f, 0.22f, 0.5f}, kGrey, {0, 0, 90});
        Part cushion = P("Cylinder", {-0.72f, -0.95f, 0}, {0.44f, 0.08f, 0.44f}, kTeal, {0, 0, 90});
        m.push_back({"Headphones",
                     {P("Torus", {0, -0.95f, 0}, {1.85f, 1.0f, 1.75f}, kGrey, {90, 0, 0}), cup, Mirror(cup),
                      cushion, Mirror(cushion)}});
    }
    // Ring and ball follow the cone's tilt by hand. A turn of -12 degrees about z takes the up
    // direction to (0.208, 0.978). From y = -0.45 the full height of 1.0 ends at (0.21, 0.53), the
    // ball, and half of it at (0.1, 0.04), the blue ring. A new tilt or height needs new positions
    // for both.
    m.push_back({"PartyHat",
                 {P("Cone", {0, -0.45f, 0}, {0.7f, 1.0f, 0.7f}, kPink, {0, 0, -12}),
                  P("Torus", {0, -0.43f, 0}, {0.74f, 0.6f, 0.74f}, kYellow),
                  P("Torus", {0.1f, 0.04f, 0}, {0.46f, 0.5f, 0.46f}, kBlue, {0, 0, -12}),
                  P("Sphere", {0.21f, 0.53f, 0}, Uniform(0.26f), kYellow)}});
    {
        // At x = 0 mirroring leaves the position alone and only flips the angle, so the bar and
        // its twin cross as an X.
        Part bone = P("Box", {0, -0.33f, -0.53f}, {0.3f, 0.04f, 0.03f}, kWhite, {0, 0, 35});
        m.push_back({"PirateHat",
                     {P("Hemisphere", {0, -0.48f, 0}, {1.2f, 0.95f, 1.1f}, kBlack),
                      P("Cylinder", {0, -0.42f, 0}, {1.55f, 0.06f, 0.85f}, kBlack),
                      Gloss(P("Torus", {0, -0.41f, 0}, {1.58f, 0.35f, 0.87f}, kGold), 0.5f),
                      P("Sphere", {0, -0.2f, -0.52f}, {0.2f, 0.18f, 0.08f}, kWhite), bone, Mirror(bone)}});
    }
    {
        Part horn = P("Cone", {-0.55f, -0.25f, 0}, {0.25f, 0.65f, 0.25f}, kCream, {0, 0, 50});
        m.push_back(
            {"VikingHelmet",
             {Gloss(P("Hemisphere", {0, -0.52f, 0}, {1.3f, 1.0f, 1.25f}, kMetal), 0.7f),
              P("Torus", {0, -0.5f, 0}, {1.32f, 0.7f, 1.27f}, kBrown),
              Gloss(P("Box", {0, -0.56f, -0.62f}, {0.08f, 0.3f, 0.06f}, kMetal), 0.7f), horn, Mirror(horn)}});
    }
    m.push_back({"CowboyHat",
                 {P("Cylinder", {0, -0.36f, 0}, {1.75f, 0.05f, 1.55f}, kBrown),
                  P("Torus", {0, -0.33f, 0}, {1.75f, 0.6f, 1.55f}, kBrown),
                  P("RoundedBox", {0, -0.08f, 0}, {0.85f, 0.55f, 0.75f}, kBrown),
                  P("Box", {0, -0.27f, 0}, {0.87f, 0.1f, 0.77f}, kDarkBrown)}});
    m.push_back({"WizardHat",
                 {P("Cylinder", {0, -0.38f, 0}, {1.5f, 0.04f, 1.45f}, kNavy),
                  P("Cone", {0, -0.38f, 0}, {0.95f, 1.5f, 0.95f}, kNavy, {14, 0, 0}),
                  Glowing(P("Sphere", {0.25f, -0.05f, -0.36f}, Uniform(0.12f), kYellow)),
                  Glowing(P("Sphere", {-0.14f, 0.33f, -0.2f}, Uniform(0.1f), kYellow))}});
    m.push_back({"Beanie",
                 {P("Hemisphere", {0, -0.55f, 0}, {1.28f, 1.05f, 1.22f}, {0.8f, 0.2f, 0.25f, 1}),
                  P("Cylinder", {0, -0.52f, 0}, {1.3f, 0.2f, 1.24f}, {0.95f, 0.45f, 0.45f, 1}),
                  P("Sphere", {0, 0.02f, 0}, Uniform(0.36f), kCream)}});
    // The white ring is slightly wider than the red one but much flatter, so it shows as a stripe
    // round the middle.
    m.push_back({"Headband",
                 {P("Torus", {0, -0.55f, 0}, {1.55f, 1.1f, 1.48f}, kRed),
                  P("Torus", {0, -0.55f, 0}, {1.58f, 0.35f, 1.5f}, kWhite)}});
    m.push_back({"Monocle",
                 {Gloss(P("Torus", {0.42f, -0.67f, -1.24f}, {0.62f, 0.5f, 0.62f}, kGold, {90, 0, 0}), 0.7f),
                  Gloss(P("Box", {0.62f, -1.15f, -1.1f}, {0.03f, 0.55f, 0.03f}, kGold, {0, 0, 15}), 0.7f)}});
    {
        Part side = P("Capsule", {-0.22f, -0.98f, -0.8f}, {0.45f, 0.75f, 0.35f}, kDarkBrown, {0, 0, 70});
        m.push_back({"Moustache", {side, Mirror(side)}});
    }
    m.push_back({"Flower",
                 {P("Leaf", {0.52f, -0.55f, -0.36f}, {0.5f, 0.55f, 0.5f}, kGreen, {0, 0, -60}),
                  TwoSided(P("Flower", {0.46f, -0.42f, -0.5f}, Uniform(0.6f), kPink, {0, 15, 0})),
                  P("Sphere", {0.46f, -0.42f, -0.54f}, Uniform(0.16f), kYellow)}});
    {
        // Mirror reflects at x = 0, but this bow sits off centre at x = 0.4, so both loops are
        // written out. Each cone's 0.36 height ends at the knot: from (0.05, -0.28) a turn of -105
        // degrees gives the step (0.35, -0.09), which leads to (0.4, -0.37).
        Part loop = P("Cone", {0.05f, -0.28f, -0.1f}, {0.4f, 0.36f, 0.16f}, kPink, {0, 0, -105});
        Part other = P("Cone", {0.75f, -0.46f, -0.1f}, {0.4f, 0.36f, 0.16f}, kPink, {0, 0, 75});
        m.push_back({"HairBow",
                     {loop, other,
                      P("Sphere", {0.4f, -0.37f, -0.12f}, {0.16f, 0.16f, 0.13f}, {0.82f, 0.28f, 0.46f, 1})}});
    }
    m.push_back(
        {"Halo",
         {Gloss(P("Torus", {0, 0.15f, 0}, {1.1f, 1.2f, 1.1f}, {1.0f, 0.9f, 0.45f, 1}, {-20, 0, 0}), 0.8f)}});
    {
        Part horn =
            P("Cone", {-0.35f, -0.35f, -0.1f}, {0.26f, 0.5f, 0.26f}, {0.86f, 0.12f, 0.12f, 1}, {0, 0, 25});
        m.push_back({"DevilHorns", {Gloss(horn, 0.4f), Gloss(Mirror(horn), 0.4f)}});
    }
    {
        Part ear = P("Capsule", {-0.28f, 0.2f, 0.05f}, {0.55f, 1.1f, 0.3f}, kWhite, {0, 0, 12});
        Part inner =
            P("Capsule", {-0.29f, 0.2f, -0.02f}, {0.3f, 0.9f, 0.2f}, {0.98f, 0.66f, 0.76f, 1}, {0, 0, 12});
        m.push_back({"BunnyEars", {ear, Mirror(ear), inner, Mirror(inner)}});
    }
    {
        Part beam = P("Capsule", {-0.38f, -0.05f, 0}, {0.28f, 0.9f, 0.28f}, kBrown, {0, 0, 25});
        Part low = P("Capsule", {-0.62f, 0.02f, 0}, {0.2f, 0.5f, 0.2f}, kBrown, {0, 0, 65});
        Part high = P("Capsule", {-0.42f, 0.42f, 0}, {0.2f, 0.45f, 0.2f}, kBrown, {0, 0, -10});
        m.push_back({"Antlers", {beam, Mirror(beam), low, Mirror(low), high, Mirror(high)}});
    }
    // The ball marks the tip of the tilted cone: 1.05 * sin 25 = 0.44 in x and -0.45 + 1.05 * cos
    // 25 = 0.5 in y. If the tilt or height changes, it has to move too.
    m.push_back({"SantaHat",
                 {P("Cone", {0, -0.45f, 0}, {1.05f, 1.05f, 1.0f}, {0.85f, 0.12f, 0.15f, 1}, {0, 0, -25}),
                  P("Torus", {0, -0.45f, 0}, {1.38f, 1.6f, 1.32f}, kWhite),
                  P("Sphere", {0.44f, 0.5f, 0}, Uniform(0.3f), kWhite)}});
    m.push_back({"ChefHat",
                 {P("Cylinder", {0, -0.25f, 0}, {1.0f, 0.35f, 0.95f}, kWhite),
                  P("Sphere", {0, 0.25f, 0}, {1.25f, 0.75f, 1.15f}, kWhite),
                  P("Sphere", {-0.32f, 0.3f, 0}, Uniform(0.7f), kWhite),
                  P("Sphere", {0.32f, 0.3f, 0}, Uniform(0.7f), kWhite)}});
    // The board is turned 45 degrees so that a corner points forwards. Half its width of 1.35
    // along that diagonal is 0.48 in x and in z, which hangs the tassel from the middle of a front
    // edge.
    m.push_back({"GraduationCap",
                 {P("Cylinder", {0, -0.32f, 0}, {0.95f, 0.25f, 0.9f}, kBlack),
                  P("Box", {0, -0.17f, 0}, {1.35f, 0.06f, 1.35f}, kBlack, {0, 45, 0}),
                  Gloss(P("Sphere", {0, -0.12f, 0}, Uniform(0.1f), kGold), 0.5f),
                  P("Box", {0.48f, -0.32f, -0.48f}, {0.04f, 0.35f, 0.04f}, kGold),
                  P("Capsule", {0.48f, -0.52f, -0.48f}, {0.16f, 0.2f, 0.16f}, kGold)}});
    {
        Part tail = P("Box", {0.12f, -0.78f, 0.68f}, {0.16f, 0.4f, 0.05f}, kBlue, {0, 0, -15});
        Part dot = P("Sphere", {-0.3f, -0.36f, -0.46f}, Uniform(0.09f), kWhite);
        m.push_back({"Bandana",
                     {P("Hemisphere", {0, -0.6f, 0}, {1.32f, 0.95f, 1.26f}, kBlue, {8, 0, 0}),
                      P("Sphere", {0, -0.55f, 0.62f}, Uniform(0.2f), kBlue), tail, Mirror(tail), dot,
                      P("Sphere", {0.26f, -0.3f, -0.5f}, Uniform(0.09f), kWhite),
                      P("Sphere", {0, -0.14f, -0.4f}, Uniform(0.09f), kWhite)}});
    }
    m.push_back({"Tiara",
                 {TwoSided(Gloss(P("Crown", {0, -0.36f, -0.12f}, {0.78f, 0.32f, 0.72f}, kSilver), 0.8f)),
                  Gloss(P("Sphere", {0, -0.2f, -0.5f}, Uniform(0.14f), kPink), 0.9f)}});
    {
        Part rim = Gloss(
            P("Cylinder", {-0.3f, -0.42f, -0.62f}, {0.42f, 0.16f, 0.42f}, {0.8f, 0.6f, 0.25f, 1}, {90, 0, 0}),
            0.6f);
        // Sits 0.08 in front of the rim's centre, half the rim's thickness of 0.16, so the glass
        // is not buried inside the rim.
        Part glass = Gloss(
            P("Cylinder", {-0.3f, -0.42f, -0.7f}, {0.34f, 0.04f, 0.34f}, {0.4f, 0.8f, 0.85f, 1}, {90, 0, 0}),
            1.0f);
        m.push_back({"Goggles",
                     {P("Torus", {0, -0.52f, 0}, {1.58f, 0.9f, 1.5f}, {0.4f, 0.25f, 0.15f, 1}), rim,
                      Mirror(rim), glass, Mirror(glass)}});
    }
    m.push_back({"PropellerCap",
                 {P("Hemisphere", {0, -0.5f, 0}, {1.3f, 0.85f, 1.25f}, kYellow),
                  P("Cylinder", {0, -0.5f, -0.6f}, {0.9f, 0.05f, 0.55f}, kBlue, {-8, 0, 0}),
                  P("Cylinder", {0, 0.02f, 0}, {0.05f, 0.25f, 0.05f}, kGrey),
                  P("Box", {0, 0.16f, 0}, {1.0f, 0.03f, 0.16f}, kRed, {0, 20, 0}),
                  P("Sphere", {0, 0.16f, 0}, Uniform(0.1f), kBlue)}});
    return m;
}

// Three decimals are plenty for content, and keep the files free of float noise.
double Round(float v) {
    // The work is done in double because the JSON library writes doubles in full: 0.86f merely
    // widened would print as 0.8600000143..., while 860 / 1000 prints as 0.86.
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
}
nlohmann::json Triple(glm::vec3 v) {
    return nlohmann::json::array({Round(v.x), Round(v.y), Round(v.z)});
}

}  // namespace

const Model& NoAccessorySign() {
    // This model is not in Models(), so a loop over the accessories does not meet it. It can sit
    // at the origin because the painter fits its input to the picture. The bar is 0.05 nearer the
    // viewer, in front of the ring.
    static const Model sign{"NoAccessory",
                            {P("Torus", {0, 0, 0}, {1.2f, 1.5f, 1.2f}, kMetal, {90, 0, 0}),
                             P("Box", {0, 0, -0.05f}, {0.16f, 1.0f, 0.16f}, kMetal, {0, 0, 45})}};
    return sign;
}

const std::vector<Model>& Models() {
    // Built on the first call and kept until the program ends, so references to its models stay
    // valid.
    static const std::vector<Model> models = Make();
    return models;
}

nlohmann::json Prefab(const Model& model) {
    nlohmann::json children = nlohmann::json::array();
    int n = 0;
    for (const Part& p : model.parts) {
        // Each part gets this rim, which has no field in Part. The icon painter has a rim strength
        // of its own and does not read this one.
        nlohmann::json material = {{"rim", 0.4}};
        // Settings at their defaults are left out, so the loader's own defaults have to agree: no
        // gloss, lit and one-sided.
        if (p.gloss > 0) material["gloss"] = Round(p.gloss);
        if (p.unlit) material["unlit"] = true;
        if (p.doubleSided) material["doubleSided"] = true;
        nlohmann::json renderer = {
            {"type", "MeshRenderer"},
            {"mesh", p.mesh},
            {"color", {Round(p.color.r), Round(p.color.g), Round(p.color.b), Round(p.color.a)}},
            {"material", material}};
        // The counter runs over the whole model, not per mesh, which makes each child name unique:
        // Sunglasses gives Cylinder1, Cylinder2, Box3, Box4, Box5. Reordering the parts renames
        // their nodes.
        nlohmann::json node = {{"name", p.mesh + std::to_string(++n)}, {"position", Triple(p.position)}};
        if (p.rotation != glm::vec3(0.0f)) node["rotation"] = Triple(p.rotation);
        node["scale"] = Triple(p.scale);
        node["components"] = nlohmann::json::array({renderer});
        children.push_back(node);
    }
    return {{"name", model.name}, {"children", children}};
}

}  // namespace AccessoryArt
