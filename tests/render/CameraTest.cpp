// Cameras without drawing: rays through screen points, points back onto the screen, the main
// camera's choice, and fitted clip planes.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Ray.h"
#include "engine/ui/Screen.h"

namespace {

// Checks camera arithmetic without a window: only the screen size is set, and cameras are placed
// as root nodes of a scene. Projection is tested by a round trip, from world point to screen
// point, to ray, to the hit on a plane. Main-camera choice and clip planes are tested against
// values that can be worked out by hand. TearDown clears the scene and the process-wide screen
// size so that neither reaches the next test.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Screen::SetSize(720, 1280); }
    void TearDown() override {
        scene.Clear();
        Engine::Screen::Reset();
    }
    // Sets no rotation, so the camera looks along +z. The scene owns the component; the reference
    // holds until the scene is cleared.
    Engine::Camera& Add(const std::string& name, glm::vec3 at, float fov) {
        Engine::Node& n = scene.CreateRoot(name);
        n.SetLocalPosition(at);
        auto* c = n.AddComponent<Engine::Camera>();
        c->fieldOfView = fov;
        return *c;
    }
    Engine::Scene scene;
};

TEST_F(CameraTest, ScreenPointsAndWorldPointsMapBothWays) {
    // The run's camera: narrow, far off, looking at the lawn's plane z = 0.
    Engine::Camera& cam = Add("Run", {35, 18, -460}, 4.05f);
    // At this distance half the view is about 16.3 high and 9.1 wide, so x = 48 and x = 20 lie
    // beyond the sides of the screen: the mapping must hold there too.
    for (glm::vec3 world :
         {glm::vec3(35, 18, 0), glm::vec3(30, 16, 0), glm::vec3(48, 30, 0), glm::vec3(20, 5, 0)}) {
        SCOPED_TRACE(world.x);
        glm::vec3 screen = cam.WorldToScreenPoint(world);
        // Screen z is the depth along the view axis, 0 - (-460) = 460, the same for each of these
        // points however far they are from the centre.
        EXPECT_NEAR(screen.z, 460, 1e-2);
        Engine::Ray ray = cam.ScreenPointToRay(glm::vec2(screen));
        auto t = Engine::RaycastPlane(ray, {0, 0, 0}, {0, 0, 1});
        ASSERT_TRUE(t.has_value());
        glm::vec3 hit = ray.GetPoint(*t);
        EXPECT_NEAR(hit.x, world.x, 1e-2);
        EXPECT_NEAR(hit.y, world.y, 1e-2);
    }
    glm::vec3 centre = cam.WorldToScreenPoint({35, 18, 0});
    EXPECT_NEAR(centre.x, 360, 1e-2);
    EXPECT_NEAR(centre.y, 640, 1e-2);
    // Half the screen's height spans tan(fov / 2) of the distance.
    float top = cam.WorldToScreenPoint({35, 18 + 460 * std::tan(glm::radians(4.05f / 2)), 0}).y;
    // 460 * tan(2.025 degrees) is about 16.26, so the world point at y = 34.26 lands on the top
    // edge, pixel 1280.
    EXPECT_NEAR(top, 1280, 0.5);
    EXPECT_GT(cam.WorldToScreenPoint({40, 18, 0}).x, 360) << "+x is to the right";
}

TEST_F(CameraTest, RayParallelToOrBehindThePlaneMissesIt) {
    // Moving along x never changes z, so the ray stays 10 in front of the plane.
    Engine::Ray sideways{{0, 0, -10}, {1, 0, 0}};
    EXPECT_FALSE(Engine::RaycastPlane(sideways, {0, 0, 0}, {0, 0, 1}).has_value());
    // The line meets the plane only at t = -10, behind the ray's origin, which must not count as a
    // hit.
    Engine::Ray away{{0, 0, -10}, {0, 0, -1}};
    EXPECT_FALSE(Engine::RaycastPlane(away, {0, 0, 0}, {0, 0, 1}).has_value());
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheLowestDepthShown) {
    Engine::Camera& a = Add("A", {0, 0, -10}, 60);
    Engine::Camera& b = Add("B", {0, 0, -10}, 60);
    a.depth = 2;
    b.depth = 1;
    // Runs a frame so that the cameras are awake before Main is asked.
    scene.RunFrame(0.016f);
    EXPECT_EQ(Engine::Camera::Main(), &b);
    a.GetNode().SetTag("MainCamera");
    // A has the higher depth and would lose on depth alone, so this shows that the tag is looked
    // at first.
    EXPECT_EQ(Engine::Camera::Main(), &a);
    a.GetNode().SetShown(false);
    EXPECT_EQ(Engine::Camera::Main(), &b);
    // A hidden camera leaves the list altogether, tag or not.
    ASSERT_EQ(Engine::Camera::AllCameras().size(), 1u);
}

TEST_F(CameraTest, FittedClipPlanesHoldTheLawnSlabTightly) {
    Engine::Camera& cam = Add("Run", {35, 18, -460}, 5);
    cam.FitClipPlanes({0, -10, -8}, {200, 60, 60}, 1.0f);
    // The box spans z from -8 to 60 and the camera stands at -460: near is 452 less the margin of
    // 1, far is 520 plus 1. The ratio 521 / 451 is about 1.16.
    EXPECT_NEAR(cam.nearClipPlane, 460 - 8 - 1, 1e-3);
    EXPECT_NEAR(cam.farClipPlane, 460 + 60 + 1, 1e-3);
    EXPECT_GT(cam.farClipPlane / cam.nearClipPlane, 1.0f);
    EXPECT_LT(cam.farClipPlane / cam.nearClipPlane, 1.2f) << "a depth ratio near 1 keeps the layers apart";
}

}  // namespace
