// The 3D world as drawn on llvmpipe: objects land where their nodes project, what is hidden or
// filtered out draws nothing, batches keep the draw calls few, transparency and depth order hold
// even for a narrow camera far away, and ribbons and halos show up where they should.
#include <glm/gtc/matrix_transform.hpp>

#include "engine/platform/Random.h"
#include "engine/scene/Halo.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/RibbonRenderer.h"
#include "engine/scene/SpriteRenderer.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace RenderTest;

// The tests here build a small scene, call Draw and then judge the picture by single pixels (At),
// by how many pixels match a colour test (Count), or by the renderer's counters. Expected
// positions mostly come from the camera's own projection, so they follow the window size and
// camera. Several tests draw twice, first to prove that an object is visible and then to prove
// that one change removes or alters it. Pixels read back belong to the latest Draw, so every
// change to the scene needs another one before it can be checked.
class SceneRenderTest : public GlFixture {
protected:
    // Each call makes a material of its own, so a test can change blending or sway through the
    // returned renderer without touching the other meshes.
    Engine::MeshRenderer& AddMesh(const std::string& name, const std::string& mesh, glm::vec3 at,
                                  glm::vec4 color, glm::vec3 scale = glm::vec3(1.0f)) {
        Engine::Node& n = scene.CreateRoot(name);
        n.SetLocalPosition(at);
        n.SetLocalScale(scale);
        auto* r = n.AddComponent<Engine::MeshRenderer>();
        r->mesh = mesh;
        r->color = color;
        r->material = std::make_shared<Engine::Material>();
        r->material->unlit = true;  // exact colours, so pixels can be compared
        return *r;
    }
};

TEST_F(SceneRenderTest, MeshIsDrawnWhereItsNodeProjects) {
    Engine::Camera& cam = AddCamera({0, 0, -10});
    AddMesh("Left", "Box", {-2.5f, 1.0f, 0}, {1, 0, 0, 1});
    AddMesh("Right", "Sphere", {2.5f, -1.0f, 0}, {0, 1, 0, 1});
    Draw();
    glm::vec3 left = cam.WorldToScreenPoint({-2.5f, 1.0f, 0});
    glm::vec3 right = cam.WorldToScreenPoint({2.5f, -1.0f, 0});
    // These two checks pin down the screen's orientation first. Without them a projection and a
    // drawing that were mirrored alike would still agree with each other below.
    ASSERT_LT(left.x, kWidth / 2.0f) << "x grows to the right on screen";
    ASSERT_GT(left.y, kHeight / 2.0f) << "y grows upwards";
    EXPECT_EQ(At(glm::vec2(left)), glm::ivec3(255, 0, 0));
    EXPECT_EQ(At(glm::vec2(right)), glm::ivec3(0, 255, 0));
    EXPECT_EQ(At(kWidth / 2, kHeight / 2), glm::ivec3(0, 0, 0)) << "between them only the background";
    // Every face of a box points outwards: turned any way, it still covers its centre.
    scene.FindRoot("Left")->SetLocalEulerDegrees({35, 120, 70});
    Draw();
    EXPECT_EQ(At(glm::vec2(left)), glm::ivec3(255, 0, 0));
}

// Each case starts from a cleared scene with a new camera and box, so one case's change cannot
// hide the box in the next.
TEST_F(SceneRenderTest, HiddenDisabledOrMaskedOutObjectsDrawNothing) {
    struct Case {
        const char* what;
        std::function<void(Engine::MeshRenderer&, Engine::Camera&)> change;
    };
    const Case cases[] = {
        {"hidden node", [](Engine::MeshRenderer& r, Engine::Camera&) { r.GetNode().SetShown(false); }},
        {"hidden parent",
         [this](Engine::MeshRenderer& r, Engine::Camera&) {
             Engine::Node& parent = scene.CreateRoot("Parent");
             // The box's own node stays switched on here; only its new parent is hidden, so the
             // test covers hiding that is inherited.
             r.GetNode().SetParent(&parent);
             parent.SetShown(false);
         }},
        {"disabled renderer", [](Engine::MeshRenderer& r, Engine::Camera&) { r.enabled = false; }},
        {"layer not in the camera's mask",
         [](Engine::MeshRenderer& r, Engine::Camera& c) {
             r.layer = 5;
             // Every bit is set except bit 5 (0xFFFFFFDF), so only the layer given to the box is
             // left out.
             c.cullingMask = ~(1u << 5);
         }},
        {"behind the camera",
         [](Engine::MeshRenderer& r, Engine::Camera&) {
             // The camera stands at z = -10 and looks towards +z, so z = -20 is ten units behind
             // it.
             r.GetNode().SetLocalPosition({0, 0, -20});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Clear();
        Engine::Camera& cam = AddCamera({0, 0, -10});
        auto& r = AddMesh("Box", "Box", {0, 0, 0}, {1, 0, 0, 1}, glm::vec3(3));
        Draw();
        ASSERT_GT(Count(Reddish), 100) << "shown, it covers the middle";
        c.change(r, cam);
        Draw();
        EXPECT_EQ(Count(Reddish), 0);
    }
}

// Every stem and strip has its own Material object, so the low number of draw calls is only
// reachable if materials with equal settings are batched together.
TEST_F(SceneRenderTest, ManyStemsShareAFewInstancedDrawCalls) {
    AddCamera({0, 0, -60}, 30);
    const char* blades[] = {"GrassBlade", "GrassBlade2"};
    // The stems form ten rows of 60. Stem 125, for example, is in column 5 and row 2, which puts
    // it at x = -12.5 and z = 3.
    for (int i = 0; i < 600; ++i) {
        // Colours vary per stem; they travel with the instance, so they do not split batches.
        auto& r = AddMesh("Stem" + std::to_string(i), blades[i % 2],
                          {-15.0f + (i % 60) * 0.5f, -5, (i / 60) * 1.5f}, {0.2f + 0.001f * i, 0.6f, 0.2f, 1},
                          {2, 10, 2});
        r.material->doubleSided = true;
        r.material->sway = 0.2f;
        r.material->unlit = false;
    }
    for (int i = 0; i < 40; ++i)
        AddMesh("Strip" + std::to_string(i), "Box", {-19.5f + i, -6, 5}, {0.3f, 0.5f, 0.2f, 1}, {1, 1, 12});
    Draw();
    const Engine::RenderStats& s = renderer->LastStats();
    // 600 stems and 40 strips: nothing may be dropped on the way to the draw calls.
    EXPECT_EQ(s.instances, 640u);
    // Three meshes need at least three calls, so the limit leaves room for one more.
    EXPECT_LE(s.drawCalls, 4u) << "two blade meshes and one strip mesh: " << s.Describe();
    EXPECT_GT(s.triangles, 600u * 16u);
    EXPECT_GT(Count(Greenish), 500);
}

TEST_F(SceneRenderTest, TransparentObjectsBlendBackToFront) {
    AddCamera({0, 0, -10});
    // Listed nearest first, so tree order alone would draw them the wrong way round.
    auto& nearQuad = AddMesh("Near", "Quad", {0, 0, -1}, {0, 0, 1, 0.5f}, glm::vec3(4));
    auto& farQuad = AddMesh("Far", "Quad", {0, 0, 1}, {1, 0, 0, 1}, glm::vec3(4));
    nearQuad.material->blend = Engine::BlendMode::Transparent;
    // The far quad is opaque in colour but is marked transparent as well, so both quads have to be
    // ordered by distance: 11 units away for this one, 9 for the near one.
    farQuad.material->blend = Engine::BlendMode::Transparent;
    Draw();
    glm::ivec3 c = At(kWidth / 2, kHeight / 2);
    // Red is drawn first as 255, then blue at alpha 0.5 leaves 127.5 of each. In the wrong order
    // the opaque red would cover the blue and its channel would be 0.
    EXPECT_NEAR(c.r, 128, 3) << "half of the red behind shows through";
    EXPECT_NEAR(c.b, 128, 3) << "the blue in front covers half";
}

TEST_F(SceneRenderTest, NarrowCameraFarAwayKeepsLayersApart) {
    // The run's camera: 5 degrees, 460 units off, with generous planes. Two panels 0.02 apart
    // would flicker with the plain depth range; the nearer one must win everywhere.
    Engine::Camera& cam = AddCamera({0, 0, -460}, 5);
    // With a plain 24-bit depth buffer, one step at distance 460 and near plane 0.3 is about 460²
    // / (0.3 · 2²⁴) = 0.042 units, twice the gap between the panels.
    cam.nearClipPlane = 0.3f;
    cam.farClipPlane = 1000;
    AddMesh("Back", "Quad", {0, 0, 0.02f}, {1, 0, 0, 1}, glm::vec3(30));
    AddMesh("Front", "Quad", {0, 0, 0}, {0, 1, 0, 1}, glm::vec3(30));
    // This box lies 60 units behind the panels, so the depth range has to hold a distant object
    // and the narrow gap at the same time.
    AddMesh("Far", "Box", {0, 0, 60}, {0, 0, 1, 1}, glm::vec3(200, 200, 1));
    Draw();
    EXPECT_EQ(Count(Reddish), 0);
    // A 5 degree view spans about 40 units at this distance, so a 30 unit panel fills a large part
    // of it.
    EXPECT_GT(Count(Greenish), kWidth * kHeight / 3);
}

TEST_F(SceneRenderTest, RibbonRunsBetweenItsNodesAndVanishesWhenRetracted) {
    Engine::Camera& cam = AddCamera({0, 0, -10});
    Engine::Node& a = scene.CreateRoot("A");
    Engine::Node& b = scene.CreateRoot("B");
    a.SetLocalPosition({-3, -1, 0});
    b.SetLocalPosition({3, 1, 0});
    auto* web = scene.CreateRoot("Web").AddComponent<Engine::RibbonRenderer>();
    web->start = a.GetHandle();
    web->end = b.GetHandle();
    web->startWidth = web->endWidth = 0.3f;
    web->color = {1, 1, 1, 1};
    Draw();
    auto bright = [](glm::ivec3 c) { return c.r > 150 && c.g > 150 && c.b > 150; };
    EXPECT_TRUE(bright(At(glm::vec2(cam.WorldToScreenPoint({0, 0, 0})))));
    // The ribbon follows y = x / 3, so x = -2 gives y = -2/3. The point checked next, (0, 2), is
    // far outside its width of 0.3.
    EXPECT_TRUE(bright(At(glm::vec2(cam.WorldToScreenPoint({-2, -2.0f / 3.0f, 0})))));
    EXPECT_FALSE(bright(At(glm::vec2(cam.WorldToScreenPoint({0, 2, 0})))));
    b.SetLocalPosition(a.LocalPosition());
    Draw();
    EXPECT_EQ(Count(bright), 0) << "a line whose ends meet is retracted";
}

TEST_F(SceneRenderTest, HaloGlowsAroundItsNodeUntilSwitchedOff) {
    Engine::Camera& cam = AddCamera({0, 0, -10});
    Engine::Node& fly = scene.CreateRoot("Fly");
    fly.SetLocalPosition({1, 0.5f, 0});
    auto* halo = fly.AddComponent<Engine::Halo>();
    halo->size = 3;
    halo->color = {1, 0.8f, 0.3f, 1};
    Draw();
    glm::vec2 at(cam.WorldToScreenPoint(fly.LocalPosition()));
    glm::ivec3 lit = At(at);
    EXPECT_GT(lit.r, 120);
    EXPECT_GT(lit.r, lit.b);
    // The offset is in pixels while the halo's size is in world units, so changing the camera
    // distance, the window or the size can move this point back into the glow.
    EXPECT_LT(At(at + glm::vec2(60, 0)).r, 20) << "the glow fades out within its size";
    halo->enabled = false;
    Draw();
    EXPECT_EQ(At(at), glm::ivec3(0, 0, 0));
}

TEST_F(SceneRenderTest, SpriteFacesTheCameraWhenBillboarded) {
    Engine::Camera& cam = AddCamera({0, 0, -10});
    Engine::Node& n = scene.CreateRoot("Sprite");
    n.SetLocalEulerDegrees({0, 90, 0});  // edge-on to the camera
    auto* s = n.AddComponent<Engine::SpriteRenderer>();
    s->sprite = "White";
    s->color = {0, 0, 1, 1};
    s->size = {4, 4};
    Draw();
    // A few edge pixels may still be covered, hence a small limit instead of zero.
    EXPECT_LT(Count(Bluish), 50) << "a flat sprite seen edge-on is a sliver";
    // The node keeps its 90 degree turn, so only the billboard flag can make the sprite face the
    // camera.
    s->billboard = true;
    Draw();
    EXPECT_EQ(At(glm::vec2(cam.WorldToScreenPoint({0, 0, 0}))), glm::ivec3(0, 0, 255));
    EXPECT_GT(Count(Bluish), 1000);
}

TEST_F(SceneRenderTest, ParticlesBurstFallFadeAndShareOneDrawCall) {
    AddCamera({0, 0, -10});
    Engine::Random::Seed(7);
    // This records the first value of the seeded sequence, and seeding again rewinds it. If the
    // burst took anything from this source, the value read after it would differ.
    const float gameDraw = Engine::Random::Value();
    Engine::Random::Seed(7);
    Engine::Node& n = scene.CreateRoot("Burst");
    // The node is hidden while the emitter is set up, because the burst fires on being shown and
    // has to see these settings.
    n.SetShown(false);
    auto* e = n.AddComponent<Engine::ParticleEmitter>();
    e->sprite = "White";
    e->rate = 0;
    e->burst = 40;
    e->lifetime = 0.5f;
    // Without spread all 40 particles expire together: alive after 0.3 s, gone after 0.6 s.
    e->lifetimeSpread = 0;
    e->gravity = {0, -10, 0};
    e->startColor = e->endColor = {1, 1, 0, 1};
    e->startSize = e->endSize = 0.8f;
    n.SetShown(true);
    ASSERT_EQ(e->Particles().size(), 40u);
    EXPECT_EQ(Engine::Random::Value(), gameDraw) << "effects draw from a source of their own";
    Draw();
    EXPECT_EQ(renderer->LastStats().drawCalls, 1u) << "every particle in one instanced call";
    EXPECT_GT(Count([](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b < 50; }), 150);
    float meanY = 0;
    e->Simulate(0.3f);
    for (const auto& p : e->Particles()) meanY += p.position.y / static_cast<float>(e->Particles().size());
    EXPECT_LT(meanY, 0.0f) << "gravity pulls them down";
    e->Simulate(0.3f);
    EXPECT_TRUE(e->Particles().empty()) << "gone after their lifetime";
    e->rate = 20;
    e->Simulate(0.5f);
    // 20 per second for 0.5 s gives 10, with nothing left over from the burst.
    EXPECT_EQ(e->Particles().size(), 10u) << "a steady rate while shown";
}

}  // namespace
