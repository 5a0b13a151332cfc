// Camera: a view into the 3D world - perspective (vertical field of view in degrees) or
// orthographic, with clip planes, a draw order and the render layers it shows.
//
// The renderer draws every shown camera in ascending `depth`; a camera whose clearFlags is
// SolidColor or Sky clears first, Depth clears only depth (for overlays), Nothing keeps the
// picture. Screen points are pixels with the origin at the bottom-left (as Input reports them):
//
//   Engine::Camera* cam = Engine::Camera::Main();
//   Engine::Ray ray = cam->ScreenPointToRay(Engine::Input::MousePosition());
//
// The camera looks along its node's forward axis (+z) with +y up, as every node does.
// Headless-safe: no drawing happens here; the null renderer never reads it.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Ray.h"

namespace Engine {

enum class CameraClearFlags { Sky, SolidColor, Depth, Nothing };

class Camera : public Behaviour<Camera> {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;            // half the view's height in world units
    float depth = 0.0f;                       // draw order among cameras: lower first
    std::uint32_t cullingMask = 0xffffffffu;  // bit n set: renderers on layer n are drawn
    CameraClearFlags clearFlags = CameraClearFlags::Sky;
    glm::vec4 backgroundColor{0.55f, 0.75f, 0.92f, 1.0f};
    // Sky gradient (top to horizon) used when clearFlags is Sky, and the fog it fades into.
    glm::vec4 skyTopColor{0.55f, 0.75f, 0.95f, 1.0f};
    glm::vec4 skyHorizonColor{0.99f, 0.93f, 0.80f, 1.0f};
    float fogStart = 0.0f;  // distance from the camera; fogEnd <= fogStart switches fog off
    float fogEnd = 0.0f;
    glm::vec4 fogColor{0.86f, 0.90f, 0.93f, 1.0f};

    // The first shown camera tagged "MainCamera", else the shown camera with the lowest depth;
    // only cameras of the current scene count when there is one.
    static Camera* Main();
    // Every shown camera in a scene, in ascending depth (ties keep the order they were shown in).
    static std::vector<Camera*> AllCameras();

    // Width / height of the drawing surface.
    static float ScreenAspect();

    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    glm::mat4 ProjectionMatrix() const { return ProjectionMatrix(ScreenAspect()); }

    // A ray from the camera through a screen point in pixels (origin bottom-left).
    Ray ScreenPointToRay(const glm::vec2& screenPoint) const;
    // Viewport point: (0,0) bottom-left to (1,1) top-right.
    Ray ViewportPointToRay(const glm::vec2& viewportPoint) const;
    // Pixels (origin bottom-left) and, in z, the distance in front of the camera (negative: behind).
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;

    // Fits the clip planes to a world box so the depth buffer's range covers it tightly; a
    // narrow-angle camera standing far off needs this or distant layers fight over depth.
    void FitClipPlanes(const glm::vec3& boxMin, const glm::vec3& boxMax, float margin = 1.0f);

    void OnShown() override;
    void OnHidden() override;
    void OnDestroy() override;

    static void Describe(TypeBuilder<Camera>& t);
};

// Makes Camera known to content files; called by RegisterSceneTypes.
void RegisterCameraType();

}  // namespace Engine
