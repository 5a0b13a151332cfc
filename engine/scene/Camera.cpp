/*
 * Keeps one list of shown cameras and converts between world space, the view and screen pixels.
 * OnShown, OnHidden and OnDestroy maintain the list that Main and AllCameras read. The matrices
 * are computed afresh from the node and the fields on each call, so changes to either need no
 * refresh. Rays go through the inverse of projection times view, and WorldToScreenPoint goes the
 * forward way.
 */
#include "engine/scene/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/ui/Screen.h"

namespace Engine {

namespace {

// Shown cameras in the order they were shown; main thread only, like the rest of the scene.
std::vector<Camera*>& ShownCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

// Does nothing when the camera is not listed, so hiding and then destroying a camera is fine.
void Forget(Camera* camera) {
    auto& list = ShownCameras();
    list.erase(std::remove(list.begin(), list.end(), camera), list.end());
}

// Nodes look along +z with +y up; GL's clip space expects the view to look along -z, so the view
// mirrors z (meshes are therefore drawn with clockwise front faces).
const glm::mat4 kMirrorZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));

}  // namespace

void Camera::OnShown() {
    // Removing first keeps the list free of duplicates; a camera shown again moves to the end.
    Forget(this);
    ShownCameras().push_back(this);
}

void Camera::OnHidden() {
    Forget(this);
}

void Camera::OnDestroy() {
    // The list holds plain pointers, so a destroyed camera must not stay in it.
    Forget(this);
}

// Returns null when no camera qualifies. The strict comparison lets the camera shown earlier win a
// tie in depth.
Camera* Camera::Main() {
    Camera* best = nullptr;
    const Scene* current = Scene::Current();
    for (Camera* c : ShownCameras()) {
        if (current && c->GetScene() != current) continue;  // e.g. a video clip's own camera
        if (c->GetNode().CompareTag("MainCamera")) return c;
        if (!best || c->depth < best->depth) best = c;
    }
    return best;
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> out = ShownCameras();
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

float Camera::ScreenAspect() {
    // A height of 0 counts as 1 to avoid dividing by zero; 540 by 960 gives 0.5625.
    return static_cast<float>(Screen::Width()) / static_cast<float>(std::max(1, Screen::Height()));
}

glm::mat4 Camera::ViewMatrix() const {
    const Node& node = GetNode();
    // The node's scale is left out, so a scaled node does not distort the view. A point 5 units
    // ahead ends up at view z = -5 after the mirror.
    glm::mat4 rigid =
        glm::translate(glm::mat4(1.0f), node.WorldPosition()) * glm::mat4_cast(node.WorldRotation());
    return kMirrorZ * glm::inverse(rigid);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    // Perspective needs a near plane above zero, and the far plane must lie beyond it or the depth
    // range collapses.
    float nearPlane = std::max(nearClipPlane, 1e-4f);
    float farPlane = std::max(farClipPlane, nearPlane + 1e-3f);
    if (orthographic) {
        // Size 5 at aspect 0.5625 shows 10 units in height and 5.625 in width.
        float h = orthographicSize;
        return glm::ortho(-h * aspect, h * aspect, -h, h, nearPlane, farPlane);
    }
    float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
    return glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
}

// Takes the point on the near and far planes back to world space and aims from one to the other;
// viewport (0.5, 0.5) becomes (0, 0) in clip coordinates. An orthographic ray is moved back from
// the near plane by nearClipPlane, to the camera's own plane.
Ray Camera::ViewportPointToRay(const glm::vec2& viewportPoint) const {
    glm::mat4 inv = glm::inverse(ProjectionMatrix() * ViewMatrix());
    glm::vec2 ndc = viewportPoint * 2.0f - 1.0f;
    glm::vec4 a = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 b = inv * glm::vec4(ndc, 1.0f, 1.0f);
    glm::vec3 nearPoint = glm::vec3(a) / a.w;
    glm::vec3 farPoint = glm::vec3(b) / b.w;
    Ray ray;
    ray.direction = glm::normalize(farPoint - nearPoint);
    // Perspective rays start at the eye, so points between the eye and the near plane still hit.
    ray.origin = orthographic ? nearPoint - ray.direction * nearClipPlane : GetNode().WorldPosition();
    return ray;
}

Ray Camera::ScreenPointToRay(const glm::vec2& screenPoint) const {
    glm::vec2 size(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    return ViewportPointToRay(screenPoint / size);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = ProjectionMatrix() * view;
    // A w of 0 would divide by zero, so such a point maps to the screen centre. In perspective,
    // points behind the camera have negative w and come out mirrored, so callers should check z
    // before using x and y.
    glm::vec2 ndc = clip.w != 0.0f ? glm::vec2(clip) / clip.w : glm::vec2(0.0f);
    glm::vec2 size(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    return glm::vec3((ndc * 0.5f + 0.5f) * size, -view.z);
}

void Camera::FitClipPlanes(const glm::vec3& boxMin, const glm::vec3& boxMax, float margin) {
    glm::mat4 view = ViewMatrix();
    float nearest = 1e30f, farthest = -1e30f;
    // The bits of i pick the corner: 5 takes max x, min y and max z.
    for (int i = 0; i < 8; ++i) {
        glm::vec3 corner((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y,
                         (i & 4) ? boxMax.z : boxMin.z);
        float d = -(view * glm::vec4(corner, 1.0f)).z;
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    // Depths of 20 to 50 with margin 1 give planes at 19 and 51. The floor of 0.05 keeps the near
    // plane positive when the camera is inside the box. The result fits the current pose only.
    nearClipPlane = std::max(0.05f, nearest - margin);
    farClipPlane = std::max(nearClipPlane + 0.1f, farthest + margin);
}

void Camera::Describe(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClipPlane", &Camera::nearClipPlane);
    t.Field("farClipPlane", &Camera::farClipPlane);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("depth", &Camera::depth);
    t.Field("cullingMask", &Camera::cullingMask);
    t.Field("clearFlags", &Camera::clearFlags);
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("skyTopColor", &Camera::skyTopColor);
    t.Field("skyHorizonColor", &Camera::skyHorizonColor);
    t.Field("fogStart", &Camera::fogStart);
    t.Field("fogEnd", &Camera::fogEnd);
    t.Field("fogColor", &Camera::fogColor);
}

void RegisterCameraType() {
    // The numbers follow the order of the CameraClearFlags enumerators; reordering the enum means
    // changing them too.
    TypeRegistry::RegisterEnum<CameraClearFlags>(
        "CameraClearFlags", {{"Sky", 0}, {"SolidColor", 1}, {"Depth", 2}, {"Nothing", 3}});
    TypeRegistry::RegisterComponent<Camera>("Camera");
}

}  // namespace Engine
