/*
 * Draws the interface sprites as vector shapes and returns them as named pictures. MakeUiSprites
 * paints panels and buttons through Panel, a few round or faded sprites in place, and then appends
 * the result of Icons, where Icon runs a small drawing function on a fresh painter. Shapes are
 * built by combining circles, boxes, segments and polygons and are then filled in order, so a
 * later fill covers an earlier one. Coordinates are pixels with y growing downwards, and the icon
 * drawings assume a picture of 128 by 128.
 */
#include "tools/artgen/UiSprites.h"

#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>

#include "tools/artgen/VectorPainter.h"

namespace ArtGen {
namespace {

const glm::vec4 kWhite{1, 1, 1, 1};
const glm::vec4 kShadow{0.05f, 0.10f, 0.04f, 0.30f};

// The minus on the sine turns angles counter-clockwise on a picture whose y grows downwards: 90
// degrees gives a point straight above c, at c.y - r.
glm::vec2 Polar(glm::vec2 c, float r, float degrees) {
    float a = glm::radians(degrees);
    return c + r * glm::vec2(std::cos(a), -std::sin(a));
}

// A rounded panel with a soft drop shadow below it; the shadow lives inside the picture's
// margin, so the slice borders cover margin plus corner.
SpriteArt Panel(const std::string& name, int size, float radius, float margin, bool shadow, float lip) {
    VectorPainter p(size, size);
    const float c = size * 0.5f;
    // Half the size of the panel proper, leaving margin free on all four sides: size 160 and
    // margin 22 give 80 - 22 = 58, so the box spans 22 to 138.
    const glm::vec2 half(c - margin);
    if (shadow) p.Shadow(RoundedBox({c, c + margin * 0.35f}, half, radius), margin * 1.2f, kShadow);
    if (lip > 0) {
        // A darker lower edge: the button stands a little off the page and squashes onto it.
        p.Fill(RoundedBox({c, c}, half, radius), {0.78f, 0.78f, 0.78f, 1});
        // The white face keeps its top edge and ends lip pixels early. For Button (160, margin 18,
        // lip 10) the grey box spans y from 18 to 142 and the white one from 18 to 132, which
        // leaves a grey strip of 10 at the bottom.
        p.Fill(RoundedBox({c, c - lip * 0.5f}, {half.x, half.y - lip * 0.5f}, radius), kWhite);
    } else {
        p.Fill(RoundedBox({c, c}, half, radius), kWhite);
    }
    // The borders must hold the whole rounded corner so that stretching the middle doesn't distort
    // it; 2 pixels are spare. Panel gets 22 + 40 + 2 = 64, and its second border grows by the
    // shadow's offset of 7.7.
    float b = margin + radius + 2;
    return {name, p.Picture(), {b, b + (shadow ? margin * 0.35f : 0), b, b}};
}

// Runs draw at once, before returning, so a callback may capture the caller's locals by reference.
// The callbacks in Icons ignore the size they are given and use fixed pixels, so another size
// would not scale their drawing. The empty braces mean no slice borders.
SpriteArt Icon(const std::string& name, const std::function<void(VectorPainter&, float)>& draw,
               int size = 128) {
    VectorPainter p(size, size);
    draw(p, static_cast<float>(size));
    return {name, p.Picture(), {}};
}

// Eight teeth, 45 degrees apart, start at 0.55 r, inside the disc of 0.72 r, so they join it
// without a gap. The hole is cut last, from the finished union; cut earlier, it could be filled
// again.
Shape Gear(glm::vec2 c, float r) {
    std::vector<Shape> teeth;
    for (int i = 0; i < 8; ++i) {
        float a = i * 45.0f;
        teeth.push_back(Segment(Polar(c, r * 0.55f, a), Polar(c, r * 0.92f, a), r * 0.16f));
    }
    teeth.push_back(Circle(c, r * 0.72f));
    return Subtract(Union(teeth), Circle(c, r * 0.30f));
}

// The box reaches to -0.18 s from the centre and the cone starts at -0.22 s, so the two overlap
// and read as one shape.
Shape Speaker(glm::vec2 c, float s) {
    return Union(RoundedBox({c.x - s * 0.28f, c.y}, {s * 0.10f, s * 0.12f}, s * 0.03f),
                 Polygon({{c.x - s * 0.22f, c.y - s * 0.12f},
                          {c.x + s * 0.02f, c.y - s * 0.30f},
                          {c.x + s * 0.02f, c.y + s * 0.30f},
                          {c.x - s * 0.22f, c.y + s * 0.12f}}));
}

// Ten points, 36 degrees apart and starting at the top, alternate between the outer radius and r *
// inner. With r = 52 and inner = 0.45 the notches lie at 23.4.
Shape Star(glm::vec2 c, float r, float inner) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i < 10; ++i) pts.push_back(Polar(c, i % 2 == 0 ? r : r * inner, 90.0f + i * 36.0f));
    return Polygon(pts);
}

// Two circles make the lobes and a triangle with its tip at c.y + 0.34 s closes the shape below
// them. The proportions follow s, so the heart keeps its form at another size.
Shape Heart(glm::vec2 c, float s) {
    return Union({Circle({c.x - s * 0.17f, c.y - s * 0.08f}, s * 0.19f),
                  Circle({c.x + s * 0.17f, c.y - s * 0.08f}, s * 0.19f),
                  Polygon({{c.x - s * 0.345f, c.y - s * 0.02f},
                           {c.x + s * 0.345f, c.y - s * 0.02f},
                           {c.x, c.y + s * 0.34f}})});
}

Shape Fly(glm::vec2 c, float s) {
    return Union({Ellipse({c.x, c.y + s * 0.05f}, {s * 0.13f, s * 0.2f}),
                  Circle({c.x, c.y - s * 0.2f}, s * 0.1f),
                  Ellipse({c.x - s * 0.2f, c.y - s * 0.05f}, {s * 0.16f, s * 0.09f}),
                  Ellipse({c.x + s * 0.2f, c.y - s * 0.05f}, {s * 0.16f, s * 0.09f})});
}

std::vector<SpriteArt> Icons() {
    std::vector<SpriteArt> out;
    // The centre of a 128 pixel picture, which is the default size of Icon.
    const glm::vec2 C(64, 64);
    out.push_back(Icon("IconGear", [&](VectorPainter& p, float) { p.Fill(Gear(C, 54), kWhite); }));
    out.push_back(Icon("IconSpeaker", [&](VectorPainter& p, float) {
        p.Fill(Speaker({60, 64}, 128), kWhite);
        p.Fill(Arc({60, 64}, 30, 5, -45, 45), kWhite);
        p.Fill(Arc({60, 64}, 48, 5, -45, 45), kWhite);
    }));
    out.push_back(Icon("IconSpeakerOff", [&](VectorPainter& p, float) {
        // The speaker is 6 pixels further left than in IconSpeaker, to make room for the cross.
        p.Fill(Speaker({54, 64}, 128), kWhite);
        p.Fill(Segment({78, 48}, {108, 80}, 6), kWhite);
        p.Fill(Segment({78, 80}, {108, 48}, 6), kWhite);
    }));
    out.push_back(Icon("IconMusic", [&](VectorPainter& p, float) {
        p.Fill(
            Union({Ellipse({42, 94}, {16, 12}), Ellipse({90, 84}, {16, 12}), Segment({56, 94}, {56, 30}, 5),
                   Segment({104, 84}, {104, 20}, 5), Polygon({{51, 26}, {109, 16}, {109, 34}, {51, 44}})}),
            kWhite);
    }));
    out.push_back(Icon("IconTrophy", [&](VectorPainter& p, float) {
        Shape cup = Union(Polygon({{34, 22}, {94, 22}, {88, 62}, {64, 78}, {40, 62}}), Circle({64, 50}, 26));
        cup = Intersect(cup, RoundedBox({64, 50}, {32, 30}, 4));
        p.Fill(Union({cup, Ring({34, 42}, 14, 4), Ring({94, 42}, 14, 4), Segment({64, 76}, {64, 96}, 6),
                      RoundedBox({64, 104}, {24, 7}, 3)}),
               kWhite);
    }));
    out.push_back(Icon("IconLock", [&](VectorPainter& p, float) {
        // The subtracted box starts at y = 50, the centre of the ring, and removes its lower half.
        // What stays is an arch that meets the body, whose top is at 80 - 30 = 50.
        p.Fill(Union(RoundedBox({64, 80}, {36, 30}, 8),
                     Subtract(Ring({64, 50}, 22, 7), RoundedBox({64, 72}, {40, 22}, 0))),
               kWhite);
        p.Fill(Union(Circle({64, 76}, 7), Segment({64, 78}, {64, 92}, 4)), {0.55f, 0.55f, 0.55f, 1});
    }));
    out.push_back(Icon("IconPlay", [&](VectorPainter& p, float) {
        p.Fill(Grow(Polygon({{46, 30}, {98, 64}, {46, 98}}), 6), kWhite);
    }));
    out.push_back(Icon("IconPause", [&](VectorPainter& p, float) {
        p.Fill(Union(RoundedBox({46, 64}, {11, 34}, 6), RoundedBox({82, 64}, {11, 34}, 6)), kWhite);
    }));
    out.push_back(
        Icon("IconStar", [&](VectorPainter& p, float) { p.Fill(Grow(Star(C, 52, 0.45f), 3), kWhite); }));
    out.push_back(Icon("IconBack", [&](VectorPainter& p, float) {
        p.Fill(Union({Segment({36, 64}, {96, 64}, 8), Segment({36, 64}, {62, 38}, 8),
                      Segment({36, 64}, {62, 90}, 8)}),
               kWhite);
    }));
    out.push_back(Icon("IconClose", [&](VectorPainter& p, float) {
        p.Fill(Union(Segment({36, 36}, {92, 92}, 9), Segment({92, 36}, {36, 92}, 9)), kWhite);
    }));
    out.push_back(Icon("IconCheck", [&](VectorPainter& p, float) {
        p.Fill(Union(Segment({30, 66}, {54, 90}, 9), Segment({54, 90}, {98, 40}, 9)), kWhite);
    }));
    out.push_back(Icon("IconHome", [&](VectorPainter& p, float) {
        // The door reaches y = 108, past the bottom of the house at 106, so the opening cuts
        // through the lower edge and leaves no sliver.
        p.Fill(Subtract(Union(Polygon({{64, 22}, {108, 62}, {20, 62}}), RoundedBox({64, 80}, {32, 26}, 4)),
                        RoundedBox({64, 92}, {10, 16}, 3)),
               kWhite);
    }));
    out.push_back(Icon("IconGift", [&](VectorPainter& p, float) {
        p.Fill(Union({RoundedBox({64, 82}, {38, 28}, 5), RoundedBox({64, 48}, {44, 10}, 4),
                      Ring({50, 30}, 10, 4), Ring({78, 30}, 10, 4)}),
               kWhite);
        p.Fill(Union(RoundedBox({64, 78}, {7, 34}, 0), RoundedBox({64, 48}, {44, 3}, 0)),
               {0.7f, 0.7f, 0.7f, 1});
    }));
    out.push_back(Icon("IconVideo", [&](VectorPainter& p, float) {
        p.Fill(Union(RoundedBox({54, 64}, {36, 26}, 8), Polygon({{88, 64}, {112, 44}, {112, 84}})), kWhite);
        p.Fill(Polygon({{46, 52}, {66, 64}, {46, 76}}), {0.6f, 0.6f, 0.6f, 1});
    }));
    out.push_back(Icon("IconCrown", [&](VectorPainter& p, float) {
        p.Fill(Union(Polygon({{22, 92}, {18, 38}, {44, 62}, {64, 28}, {84, 62}, {110, 38}, {106, 92}}),
                     RoundedBox({64, 100}, {42, 7}, 3)),
               kWhite);
    }));
    out.push_back(Icon("IconGlobe", [&](VectorPainter& p, float) {
        // Subtracting the smaller ellipse from the larger leaves an outline, 8 wide at the sides
        // and 6 at the top and bottom, that serves as the meridians.
        p.Fill(Union({Ring(C, 44, 5), Ring(C, 44, 5), Subtract(Ellipse(C, {20, 44}), Ellipse(C, {12, 38})),
                      Segment({20, 64}, {108, 64}, 4), Segment({28, 42}, {100, 42}, 3.5f),
                      Segment({28, 86}, {100, 86}, 3.5f)}),
               kWhite);
    }));
    out.push_back(Icon("IconFlag", [&](VectorPainter& p, float) {
        p.Fill(Union(Segment({34, 20}, {34, 110}, 5),
                     Polygon({{38, 24}, {100, 34}, {84, 52}, {100, 70}, {38, 64}})),
               kWhite);
    }));
    // The five upgrade attributes.
    out.push_back(Icon("IconAutoTarget", [&](VectorPainter& p, float) {
        p.Fill(Union({Ring(C, 36, 6), Circle(C, 9), Segment({64, 12}, {64, 36}, 5),
                      Segment({64, 92}, {64, 116}, 5), Segment({12, 64}, {36, 64}, 5),
                      Segment({92, 64}, {116, 64}, 5)}),
               kWhite);
    }));
    out.push_back(Icon("IconSwingPower", [&](VectorPainter& p, float) {
        p.Fill(Grow(Polygon({{72, 12}, {32, 70}, {60, 70}, {52, 116}, {96, 52}, {68, 52}}), 2), kWhite);
    }));
    out.push_back(Icon("IconMaximumEnergy", [&](VectorPainter& p, float) {
        // Taking the inner box away leaves a wall 9 thick and a hollow from x = 29 to 91. The
        // three bars, 14 wide and 20 apart, fit in it from 33 to 87.
        p.Fill(Union(Subtract(RoundedBox({60, 64}, {40, 26}, 8), RoundedBox({60, 64}, {31, 17}, 4)),
                     RoundedBox({106, 64}, {6, 11}, 3)),
               kWhite);
        p.Fill(Union({RoundedBox({40, 64}, {7, 12}, 2), RoundedBox({60, 64}, {7, 12}, 2),
                      RoundedBox({80, 64}, {7, 12}, 2)}),
               kWhite);
    }));
    out.push_back(Icon("IconRestorationRate", [&](VectorPainter& p, float) {
        // Heart is drawn below and left of the middle so that the plus fits at the upper right;
        // IconFlyEnergyBoost uses the same arrangement.
        p.Fill(Heart({60, 68}, 108), kWhite);
        p.Fill(Union(Segment({96, 20}, {96, 48}, 5), Segment({82, 34}, {110, 34}, 5)), kWhite);
    }));
    out.push_back(Icon("IconFlyEnergyBoost", [&](VectorPainter& p, float) {
        p.Fill(Fly({56, 72}, 120), kWhite);
        p.Fill(Union(Segment({98, 18}, {98, 46}, 5), Segment({84, 32}, {112, 32}, 5)), kWhite);
    }));
    out.push_back(Icon("IconSpider", [&](VectorPainter& p, float) {
        std::vector<Shape> legs;
        for (int side = -1; side <= 1; side += 2)
            for (int i = 0; i < 4; ++i) {
                // side is -1 or 1 and mirrors the legs about x = 64. The hips lie at most about 22
                // from the centre of the body circle, whose radius is 26, so the body hides where
                // the legs begin.
                glm::vec2 hip(64 + side * 14, 64 + (i - 1.5f) * 9);
                glm::vec2 knee(64 + side * 38, 40 + i * 14);
                glm::vec2 foot(64 + side * 54, 62 + i * 14);
                legs.push_back(Segment(hip, knee, 3.5f));
                legs.push_back(Segment(knee, foot, 3));
            }
        // The body joins the legs in one list, so a single union fills them together; the grey
        // eyes have to be painted afterwards to stay visible.
        legs.push_back(Circle({64, 68}, 26));
        p.Fill(Union(legs), kWhite);
        p.Fill(Union(Circle({55, 62}, 8), Circle({73, 62}, 8)), {0.55f, 0.55f, 0.55f, 1});
    }));
    out.push_back(Icon("IconFly", [&](VectorPainter& p, float) { p.Fill(Fly(C, 128), kWhite); }));
    out.push_back(Icon("IconPlus", [&](VectorPainter& p, float) {
        p.Fill(Union(Segment({64, 28}, {64, 100}, 10), Segment({28, 64}, {100, 64}, 10)), kWhite);
    }));
    out.push_back(Icon("IconInfo", [&](VectorPainter& p, float) {
        p.Fill(Union(Circle({64, 34}, 10), RoundedBox({64, 80}, {9, 28}, 4)), kWhite);
    }));
    out.push_back(Icon("IconShare", [&](VectorPainter& p, float) {
        p.Fill(Union({Circle({36, 64}, 14), Circle({92, 34}, 14), Circle({92, 94}, 14),
                      Segment({36, 64}, {92, 34}, 5), Segment({36, 64}, {92, 94}, 5)}),
               kWhite);
    }));
    out.push_back(Icon("IconHand", [&](VectorPainter& p, float) {
        // One finger reaches up to y = 22 while the next two stop at 52 and 58, which makes it a
        // pointing hand. The tutorial clip shows this sprite for the press.
        p.Fill(Union({RoundedBox({60, 88}, {26, 24}, 12), Segment({50, 70}, {50, 22}, 9),
                      Segment({66, 72}, {66, 52}, 9), Segment({80, 74}, {80, 58}, 8),
                      Segment({36, 86}, {24, 70}, 8)}),
               kWhite);
    }));
    return out;
}

}  // namespace

std::vector<SpriteArt> MakeUiSprites() {
    std::vector<SpriteArt> out;
    // The arguments after the name are size, corner radius, margin, shadow and lip. The two panels
    // with a shadow have wide margins, 22 and 18, to give it room; the flat ones get by with 4 or
    // 2.
    out.push_back(Panel("Panel", 160, 40, 22, true, 0));
    out.push_back(Panel("PanelFlat", 128, 36, 4, false, 0));
    out.push_back(Panel("Button", 160, 44, 18, true, 10));
    out.push_back(Panel("ButtonFlat", 128, 40, 4, false, 8));
    out.push_back(Panel("Pill", 64, 30, 2, false, 0));
    {
        VectorPainter p(128, 128);
        // Painted from back to front: shadow, grey disc, white face. The grey disc ends at y = 116
        // and the face at 110, so 6 pixels of grey show below it as the edge of the button.
        p.Shadow(Circle({64, 70}, 50), 18, kShadow);
        p.Fill(Circle({64, 64}, 52), {0.78f, 0.78f, 0.78f, 1});
        p.Fill(Circle({64, 60}, 50), kWhite);
        out.push_back({"ButtonRound", p.Picture(), {}});
    }
    {
        VectorPainter p(128, 128);
        p.Fill(Circle({64, 64}, 62), kWhite);
        out.push_back({"Circle", p.Picture(), {}});
    }
    {
        VectorPainter p(128, 128);
        // The tutorial clip uses this ring as its tap mark and scales it up from almost nothing.
        p.Fill(Ring({64, 64}, 56, 5), kWhite);
        out.push_back({"RingOutline", p.Picture(), {}});
    }
    {
        // A soft vertical fade for the top and bottom of screens (black at the bottom row).
        VectorPainter p(8, 128);
        // The box is 16 wide on a picture of 8, from x = -4 to 12, so its side edges fall outside
        // and the fade is even across the whole width.
        p.FillGradient(RoundedBox({4, 64}, {8, 64}, 0), {0, 0, 0, 0}, {0, 0, 0, 1}, 0, 128);
        out.push_back({"FadeDown", p.Picture(), {}});
    }
    // The returned vector lives until the loop ends, so its pictures can be moved out instead of
    // copied.
    for (auto& icon : Icons()) out.push_back(std::move(icon));
    return out;
}

}  // namespace ArtGen
