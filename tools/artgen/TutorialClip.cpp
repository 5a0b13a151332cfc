/*
 * Builds an eight-second clip in which a spider swings under one stem, flies across and swings
 * under the next, while a hand shows when to press. MakeTutorialClip first samples the motion into
 * key arrays, then copies them into the animation tracks, and last adds the nodes those tracks
 * move. The spider, web, hand and ring share one timeline by hard-coded times, with the shot at
 * 3.1 s as the common moment, so shifting one of them means shifting the others. Track paths must
 * equal the names of the nodes.
 */
#include "tools/artgen/TutorialClip.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <string>
#include <utility>

namespace ArtGen {

VideoClip MakeTutorialClip() {
    const float length = 8.0f;
    const glm::vec3 tipA(-6, 9, 0), tipB(5, 10.5f, 0);
    const float rope = 5.0f;
    // A point on a circle of radius rope around the tip: 0 degrees hangs straight below and
    // positive angles go towards +x. For tipA, 0 gives (-6, 4, 0).
    auto onArc = [&](glm::vec3 tip, float degrees) {
        float a = glm::radians(degrees);
        return tip + glm::vec3(std::sin(a) * rope, -std::cos(a) * rope, 0);
    };
    // The spider's path: a swing under stem A, a short flight, the shot at B, a swing under B.
    Json spider = Json::array(), webEnd = Json::array(), hand = Json::array(), handScale = Json::array(),
         ring = Json::array();
    // 81 keys in steps of 0.1 s, from 0 to 8 s, match length. The three phases share their end
    // points, so the path has no jump where one takes over from the next.
    for (int i = 0; i <= 80; ++i) {
        float t = i * 0.1f;
        glm::vec3 p, end;
        if (t < 2.5f) {
            float k = t / 2.5f;
            // 1 - (1 - k)^2 starts fast and slows to a stop: the angle goes from -55 to 50 degrees
            // and is already at 23.75 halfway, at t = 1.25.
            p = onArc(tipA, -55 + 105 * (1 - (1 - k) * (1 - k)));
            end = tipA;
        } else if (t < 3.6f) {
            float k = (t - 2.5f) / 1.1f;
            // The flight starts where the first swing ends (50 degrees) and lands where the second
            // begins (-50); change these angles together with those in the other two phases.
            glm::vec3 from = onArc(tipA, 50), to = onArc(tipB, -50);
            // A straight line plus half a sine wave, which adds 2.2 in height at the middle and
            // practically nothing at either end.
            p = glm::mix(from, to, k) + glm::vec3(0, 2.2f * std::sin(k * 3.14159f), 0);
            // With its end on the spider itself the web shrinks to almost nothing while the spider
            // is in free flight.
            end = p;
            // The end travels from the spider to tipB in 0.4 s: halfway at t = 3.3, there at 3.5.
            // min holds it at the tip until the next phase starts.
            if (t > 3.1f) end = glm::mix(p, tipB, std::min(1.0f, (t - 3.1f) / 0.4f));  // the web flies out
        } else {
            // The swing is over at 6.6 s and min then holds it at 60 degrees. Without it k would
            // reach about 1.47 at 8 s and the square would carry the spider back to about 36
            // degrees.
            float k = std::min(1.0f, (t - 3.6f) / 3.0f);
            p = onArc(tipB, -50 + 110 * (1 - (1 - k) * (1 - k)));
            end = tipB;
        }
        spider.push_back(Key(t, p));
        webEnd.push_back(Key(t, end));
    }
    // The hand moves to stem B, presses as the web is shot, and lifts again.
    hand.push_back(Key(0.0f, {12, 2, -1}));
    // Two equal keys, at 2.4 and 3.6 s, keep the hand still around the press.
    hand.push_back(Key(2.4f, {tipB.x + 1.0f, tipB.y - 1.4f, -1}));
    hand.push_back(Key(3.6f, {tipB.x + 1.0f, tipB.y - 1.4f, -1}));
    hand.push_back(Key(5.0f, {12, 3, -1}));
    // The scale dips from 2.6 to 2.1 at 3.1 s, the moment the web leaves the spider, and is back
    // at 3.35 s.
    for (auto [t, s] : std::initializer_list<std::pair<float, float>>{
             {0, 2.6f}, {2.9f, 2.6f}, {3.1f, 2.1f}, {3.35f, 2.6f}, {8, 2.6f}})
        handScale.push_back(Key(t, {s, s, 1}));
    // A scale of 0.01 stands in for hidden. Keys close together, 3.05 to 3.1 and 3.6 to 3.61, make
    // the ring appear and vanish almost at once, while it spreads from 0.8 to 3.2 between them.
    for (auto [t, s] : std::initializer_list<std::pair<float, float>>{
             {0, 0.01f}, {3.05f, 0.01f}, {3.1f, 0.8f}, {3.6f, 3.2f}, {3.61f, 0.01f}, {8, 0.01f}})
        ring.push_back(Key(t, {s, s, 1}));

    VideoClip c = StartVideoClip("Tutorial", length);
    // The key arrays are copied here, so they have to be complete by now. Hand has two tracks, one
    // for position and one for scale.
    c.animation["tracks"] = Json::array({{{"path", "Spider"}, {"property", "position"}, {"keys", spider}},
                                         {{"path", "WebEnd"}, {"property", "position"}, {"keys", webEnd}},
                                         {{"path", "Hand"}, {"property", "position"}, {"keys", hand}},
                                         {{"path", "Hand"}, {"property", "scale"}, {"keys", handScale}},
                                         {{"path", "TapRing"}, {"property", "scale"}, {"keys", ring}}});

    const Json grass = {{"doubleSided", true}, {"sway", 0.25}, {"rim", 0.45}};
    auto& k = c.scene["children"];
    k.push_back(ClipCamera(Vec(1, 5, -34), 32));
    AddBackdrop(k, 80);
    // Both pairs must deduce to the same type, a const char* with a vec3, for the braced list to
    // compile.
    for (auto [name, tip] : {std::pair{"StemA", tipA}, std::pair{"StemB", tipB}}) {
        k.push_back(Node(std::string(name), Vec(tip.x - 0.3f, 0, 0.3f), Vec(3.0f, tip.y, 2),
                         Json::array({Mesh("GrassBlade", Color(0.40f, 0.66f, 0.26f), grass)})));
        k.push_back(Node(std::string(name) + "Bead", Vec(tip.x, tip.y, -0.1f), Vec(0.55f, 0.55f, 0.55f),
                         Json::array({Mesh("Sphere", Color(0.85f, 0.95f, 1, 0.85f),
                                           {{"blend", "Transparent"},
                                            {"gloss", 0.9},
                                            {"emissive", Json::array({0.25, 0.3, 0.35, 0})}})})));
    }
    for (int i = 0; i < 9; ++i)
        k.push_back(Node(
            "Tuft" + std::to_string(i), Vec(-16.0f + i * 4.2f, 0, -1.5f),
            Vec(1.6f, 1.6f + (i % 3) * 0.5f, 1.5f),
            Json::array({Mesh(i % 2 ? "GrassBlade2" : "GrassBlade3", Color(0.38f, 0.64f, 0.26f), grass)})));
    Json spiderNode = Group("Spider", Json::array());
    // The resting position equals the first key at -55 degrees. WebEnd, TapRing and Hand below
    // likewise start with the values of their first keys, so the scene looks right before the
    // animation is applied.
    spiderNode["position"] = Vec(onArc(tipA, -55).x, onArc(tipA, -55).y, 0);
    spiderNode["children"] =
        Json::array({Node("Body", Vec(0, 0, 0), Vec(1.6f, 1.5f, 1.5f),
                          Json::array({Mesh("Sphere", Color(0.55f, 0.36f, 0.22f), {{"rim", 0.7}})})),
                     Node("Fur", Vec(0, 0, -0.3f), Vec(1, 1, 1),
                          Json::array({{{"type", "SpriteRenderer"},
                                        {"sprite", "Fur"},
                                        {"size", Json::array({2.3, 2.3})},
                                        {"color", Color(0.55f, 0.36f, 0.22f)}}})),
                     Node("EyeL", Vec(-0.4f, 0.3f, -0.9f), Vec(0.55f, 0.55f, 0.55f),
                          Json::array({Mesh("Sphere", Color(1, 1, 1), {{"gloss", 0.7}})})),
                     Node("EyeR", Vec(0.4f, 0.3f, -0.9f), Vec(0.55f, 0.55f, 0.55f),
                          Json::array({Mesh("Sphere", Color(1, 1, 1), {{"gloss", 0.7}})})),
                     Node("PupilL", Vec(-0.36f, 0.26f, -1.15f), Vec(0.3f, 0.3f, 0.3f),
                          Json::array({Mesh("Sphere", Color(0.05f, 0.05f, 0.07f), {{"gloss", 1}})})),
                     Node("PupilR", Vec(0.44f, 0.26f, -1.15f), Vec(0.3f, 0.3f, 0.3f),
                          Json::array({Mesh("Sphere", Color(0.05f, 0.05f, 0.07f), {{"gloss", 1}})})),
                     Node("WebStart", Vec(0, 0.6f, 0), Vec(1, 1, 1))});
    k.push_back(spiderNode);
    k.push_back(Node("WebEnd", Vec(tipA.x, tipA.y, 0), Vec(1, 1, 1)));
    k.push_back({{"name", "Web"},
                 {"components", Json::array({{{"type", "RibbonRenderer"},
                                              {"start", "Spider/WebStart"},
                                              {"end", "WebEnd"},
                                              {"startWidth", 0.16},
                                              {"endWidth", 0.08}}})}});
    k.push_back(Node(
        "Fly", Vec(10, 8, 0), Vec(0.5f, 0.36f, 0.36f),
        Json::array(
            {Mesh("Sphere", Color(0.12f, 0.11f, 0.13f)),
             {{"type", "Halo"}, {"size", 4.0}, {"pulse", 0.2}, {"color", Color(1, 0.82f, 0.35f, 0.75f)}}})));
    // The sprite names end in RingOutline and, for the hand, IconHand, as given in UiSprites.cpp;
    // a rename there has to be followed here.
    k.push_back(Node("TapRing", Vec(tipB.x, tipB.y, -1), Vec(0.01f, 0.01f, 1),
                     Json::array({{{"type", "SpriteRenderer"},
                                   {"sprite", "UI/Sprites/RingOutline"},
                                   {"color", Color(1, 1, 1, 0.9f)}}})));
    k.push_back(Node("Hand", Vec(12, 2, -1), Vec(2.6f, 2.6f, 1),
                     Json::array({{{"type", "SpriteRenderer"},
                                   {"sprite", "UI/Sprites/IconHand"},
                                   {"pivot", Json::array({0.35, 0.9})},
                                   {"color", Color(1, 0.97f, 0.92f)}}})));
    return c;
}

}  // namespace ArtGen
