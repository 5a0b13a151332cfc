/*
 * Draws a scene through each of its cameras. For one view, Collect turns the visible components
 * into lists of items and one shared ribbon mesh, and DrawCamera fits the depth range, clears,
 * sorts and uploads the instances. DrawBatches then merges neighbouring items with the same mesh
 * and material key into instanced draws. A Frame carries the view's matrices, depth range and last
 * material between these steps. The item lists and the upload buffer are members reused from view
 * to view, so views are drawn one after another.
 */
#include "engine/render/SceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/GlProgram.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Halo.h"
#include "engine/scene/Light.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/RibbonRenderer.h"
#include "engine/scene/SpriteRenderer.h"

namespace Engine {
namespace {

// Shader for everything but the sky. Locations 4 to 7 are the four columns of the model matrix,
// followed by colour, glow and parameters, the order of InstanceData. Sway is added in world space
// after the model matrix, scaled by the square of the mesh's own height from 0 to 1, and its phase
// comes from the object's position, so neighbours move out of step. vDepth is the distance in
// front of the camera, positive because the view looks along -z; fog uses it.
const char* kVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iEmissive;
layout(location = 10) in vec4 iParams;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform float uTime;
uniform float uSway;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
out vec3 vEmissive;
out float vDepth;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    if (uSway > 0.0) {
        // Wind: the top bends most, the root not at all; two waves keep it from looking mechanical.
        float h = clamp(aPosition.y, 0.0, 1.0);
        float phase = iModel3.x * 0.37 + iModel3.z * 0.21 + iParams.x;
        float wave = sin(uTime * 1.6 + phase) * 0.65 + sin(uTime * 2.7 + phase * 1.9) * 0.25 + 0.2;
        world.x += uSway * h * h * wave;
    }
    vNormal = transpose(inverse(mat3(model))) * aNormal;
    vWorld = world.xyz;
    vUv = aUv;
    vColor = aColor * iColor;
    vEmissive = iEmissive.rgb;
    vDepth = -(uView * world).z;
    gl_Position = uViewProj * world;
}
)";

// Diffuse light wraps past the edge of the lit side: a surface at right angles to the light still
// gets 0.35 / 1.35 = 0.26, and it reaches zero at a cosine of -0.35. Ambient light blends from
// ground to sky by the normal's y. Fog runs linearly from uFog.x to uFog.y, so with 10 and 50 a
// depth of 30 gives 0.5, and it is off unless the end lies beyond the start. Additive surfaces
// fade to black in fog, because adding the fog colour would brighten what is behind them.
const char* kFragment = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
in vec3 vEmissive;
in float vDepth;
uniform sampler2D uTexture;
uniform int uUnlit;
uniform int uAdditive;
uniform float uGloss;
uniform float uRim;
uniform float uAlphaCut;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uRimColor;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 oColor;
void main() {
    vec4 base = vColor * texture(uTexture, vUv);
    if (base.a < uAlphaCut) discard;
    vec3 color = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = normalize(uCameraPos - vWorld);
        float ndl = dot(n, uLightDir);
        float diffuse = clamp((ndl + 0.35) / 1.35, 0.0, 1.0);
        vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        float facing = clamp(dot(n, v), 0.0, 1.0);
        float rim = pow(1.0 - facing, 3.0) * uRim;
        color = base.rgb * (ambient + uLightColor * diffuse) + uRimColor * rim * base.rgb * 1.4;
        if (uGloss > 0.0) {
            float specular = pow(max(dot(reflect(-uLightDir, n), v), 0.0), 8.0 + 90.0 * uGloss);
            color += vec3(specular * uGloss);
        }
    }
    color += vEmissive;
    float fog = uFog.y > uFog.x ? clamp((vDepth - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
    if (uAdditive == 1) {
        oColor = vec4(color * (1.0 - fog), base.a);
    } else {
        oColor = vec4(mix(color, uFogColor, fog), base.a);
    }
}
)";

// One triangle made from the vertex number, with no buffers. Vertices 0, 1 and 2 land at (-1, -1),
// (3, -1) and (-1, 3), which covers the whole view, and the parts outside are clipped.
const char* kSkyVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// gl_FragCoord counts from the window's corner, so the view's origin is taken off before dividing
// by its size; p then runs from 0 to 1 within the view. The glow's x distance is multiplied by the
// aspect ratio to keep it round.
const char* kSkyFragment = R"(
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec2 uScreen;
uniform vec2 uOrigin;
out vec4 oColor;
void main() {
    vec2 p = (gl_FragCoord.xy - uOrigin) / uScreen;
    vec3 color = mix(uHorizon, uTop, smoothstep(0.05, 1.0, p.y));
    // A soft warm glow where the sun stands, upper left.
    vec2 d = (p - vec2(0.12, 0.92)) * vec2(uScreen.x / uScreen.y, 1.0);
    color += vec3(1.0, 0.88, 0.62) * 0.22 * exp(-dot(d, d) * 9.0);
    oColor = vec4(color, 1.0);
}
)";

// dot(n, point) + d is the signed distance to the plane, positive on the inner side.
struct Plane {
    glm::vec3 n;
    float d;
};

// Clip-space planes of a view-projection matrix (Gribb and Hartmann), normalised.
std::array<Plane, 6> FrustumPlanes(const glm::mat4& m) {
    std::array<Plane, 6> planes{};
    // glm stores columns, so the transpose gives access to the rows as t[0] to t[3].
    const glm::mat4 t = glm::transpose(m);
    // Left, right, bottom, top, near, far. The near plane as row 3 + row 2 holds for OpenGL's clip
    // depth of -w..w.
    const glm::vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (int i = 0; i < 6; ++i) {
        // Without this division the plane distances would not be in world units and could not be
        // compared with a radius.
        float len = glm::length(glm::vec3(rows[i]));
        planes[i] = {glm::vec3(rows[i]) / len, rows[i].w / len};
    }
    return planes;
}

// The longest of the three transformed axes, used to scale bounding radii: a scale of (1, 3, 2)
// gives 3.
float MaxScale(const glm::mat4& m) {
    return std::max(
        {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

glm::mat4 Projection(const Camera& c, float aspect, float nearPlane, float farPlane) {
    if (c.orthographic) {
        // Half the height of the view. A size of 5 with aspect 2 shows an area 20 wide and 10
        // high.
        float h = c.orthographicSize;
        return glm::ortho(-h * aspect, h * aspect, -h, h, nearPlane, farPlane);
    }
    // The field of view is vertical and in degrees. The clamp keeps it away from 0 and 180, where
    // the projection breaks down.
    return glm::perspective(glm::radians(std::clamp(c.fieldOfView, 0.01f, 179.0f)), aspect, nearPlane,
                            farPlane);
}

bool Shows(const Camera& camera, int layer) {
    // Each bit of the mask is one layer: a mask of 5 shows layers 0 and 2. Layer numbers are taken
    // modulo 32, which keeps the shift within the width of the mask.
    return (camera.cullingMask >> (static_cast<unsigned>(layer) & 31u)) & 1u;
}

}  // namespace

// Working state for one camera's view. DrawCamera makes a new one per view, Collect widens its
// depth range and ApplyMaterial remembers the material in it.
struct SceneRenderer::Frame {
    glm::mat4 view{1.0f}, viewProj{1.0f};
    glm::quat cameraRotation{1, 0, 0, 0};
    glm::vec3 cameraPos{0.0f};
    glm::vec3 cameraForward{0, 0, 1};
    std::array<Plane, 6> planes{};
    // Starts inside out, so farthest > nearest is true only after something has been tracked.
    float nearest = 1e30f, farthest = -1e30f;
    float time = 0;
    // The last state set, so unchanged state is not set again.
    const Material* material = nullptr;

    // Tests a sphere against the six planes. It can keep a sphere that lies just outside a corner
    // of the view, but does not drop one that reaches into it.
    bool Visible(const glm::vec3& c, float r) const {
        for (const Plane& p : planes)
            if (glm::dot(p.n, c) + p.d < -r) return false;
        return true;
    }
    // Distance along the view direction, positive in front of the camera, not the straight-line
    // distance to the eye.
    float Depth(const glm::vec3& c) const { return -(view * glm::vec4(c, 1.0f)).z; }
    void Track(float depth, float radius) {
        nearest = std::min(nearest, depth - radius);
        farthest = std::max(farthest, depth + radius);
    }
};

// The GPU resources need a current GL context until they are gone, and so do the deletes here, so
// the renderer must be destroyed before the context is.
SceneRenderer::~SceneRenderer() {
    _resources.reset();
    if (_program) glDeleteProgram(_program);
    if (_skyProgram) glDeleteProgram(_skyProgram);
    if (_skyVao) glDeleteVertexArrays(1, &_skyVao);
}

// Looks up a uniform of _program and remembers the answer, including -1 for a name the linked
// shader does not use, which glUniform calls ignore. The setters act on the program in use, so
// _program must be current when the result is used.
int SceneRenderer::Uniform(const char* name) {
    auto it = _uniforms.find(name);
    if (it != _uniforms.end()) return it->second;
    int loc = glGetUniformLocation(_program, name);
    _uniforms.emplace(name, loc);
    return loc;
}

// Must succeed before Draw is called: it returns at the first program that fails to build, and
// _resources is then still unset.
bool SceneRenderer::Init(std::string& error) {
    const ShaderDialect dialect = CurrentShaderDialect();
    _program = BuildGlProgram(kVertex, kFragment, dialect, error);
    if (!_program) return false;
    _skyProgram = BuildGlProgram(kSkyVertex, kSkyFragment, dialect, error);
    if (!_skyProgram) return false;
    // Stays without attributes. A core profile needs some vertex array bound for a draw, even when
    // the shader reads no buffers.
    glGenVertexArrays(1, &_skyVao);
    _resources = std::make_unique<GpuResources>();
    // Shared by all ribbons. It is two-sided because a strip's winding depends on how it lies to
    // the camera, and unlit so that the texture and vertex colours show as they are.
    _ribbonMaterial.texture = "Sheen";
    _ribbonMaterial.blend = BlendMode::Transparent;
    _ribbonMaterial.unlit = true;
    _ribbonMaterial.doubleSided = true;
    return true;
}

// Gives one shared Material per combination of texture, blend mode and lighting. Items keep
// pointers to the result while a view is drawn, so entries must stay put in _spriteMaterials for
// that long.
const Material& SceneRenderer::SpriteMaterial(const std::string& texture, BlendMode blend, bool unlit) {
    // Built from all three arguments, separated by bars, so an unlit and a lit use of one texture
    // get separate entries.
    std::string key = texture + '|' + std::to_string(static_cast<int>(blend)) + (unlit ? "|u" : "|l");
    auto it = _spriteMaterials.find(key);
    if (it != _spriteMaterials.end()) return it->second;
    Material m;
    m.texture = texture;
    m.blend = blend;
    m.unlit = unlit;
    m.doubleSided = true;
    m.rim = 0.0f;
    return _spriteMaterials.emplace(key, m).first->second;
}

// Draws the cameras of this scene in the order of AllCameras, so a later one paints over an
// earlier one in the same rectangle. False means that no camera belongs to the scene and nothing
// was touched.
bool SceneRenderer::Draw(Scene& scene, int width, int height, RenderStats& stats, glm::ivec2 origin) {
    bool drew = false;
    for (Camera* camera : Camera::AllCameras()) {
        if (camera->GetScene() != &scene) continue;
        DrawCamera(scene, *camera, width, height, stats, origin);
        drew = true;
    }
    return drew;
}

// Gathers what this camera sees into _opaque, _transparent and _ribbonGeometry, replacing the last
// view's content. It needs the frame's planes, view matrix, camera values and time to be set
// already, and it leaves behind the depth range that DrawCamera fits the projection to.
void SceneRenderer::Collect(Scene& scene, const Camera& camera, Frame& f) {
    _opaque.clear();
    _transparent.clear();
    _ribbonGeometry.vertices.clear();
    _ribbonGeometry.indices.clear();

    for (MeshRenderer* r : ShownList<MeshRenderer>::Items()) {
        if (!r->enabled || r->GetScene() != &scene || !Shows(camera, r->layer)) continue;
        const GpuMesh* mesh = _resources->Mesh(r->mesh);
        if (!mesh || mesh->indexCount == 0) continue;
        const Material& m = r->material ? *r->material : _defaultMaterial;
        Item it;
        it.instance.model = r->GetNode().WorldMatrix();
        // The mesh's bounding sphere is moved to world space and its radius takes the largest
        // scale. The sway is added because the vertex shader pushes vertices sideways after these
        // bounds were measured.
        glm::vec3 centre(it.instance.model * glm::vec4(mesh->boundsCentre, 1.0f));
        float radius = mesh->boundsRadius * MaxScale(it.instance.model) + m.sway;
        if (!f.Visible(centre, radius)) continue;
        it.mesh = mesh;
        // Just the address is kept, so the material must outlive the drawing of this view.
        it.material = &m;
        it.key = m.BatchKey();
        // Colour and glow travel with the instance, so objects in one batch can still differ in
        // them.
        it.instance.color = m.color * r->color;
        it.instance.emissive = m.emissive;
        it.depth = f.Depth(centre);
        // Used for sorting blended items; the opaque list is sorted by mesh and key instead.
        it.order = r->sortingOrder + m.renderQueue;
        f.Track(it.depth, radius);
        (m.blend == BlendMode::Opaque ? _opaque : _transparent).push_back(it);
    }

    const GpuMesh* quad = _resources->Mesh("Quad");
    // Adds one unit quad for a sprite, halo or particle, after the same visibility test as a mesh.
    // The references it is given must come from SpriteMaterial or live equally long, since the
    // item keeps the material's address.
    auto addQuad = [&](const glm::mat4& model, const Material& m, glm::vec4 color, int order) {
        Item it;
        it.instance.model = model;
        glm::vec3 centre(model[3]);
        // 0.71 is just above half the diagonal of a unit square, 0.7071. The matrix's translation
        // is the quad's centre.
        float radius = 0.71f * MaxScale(model);
        if (!f.Visible(centre, radius)) return;
        it.mesh = quad;
        it.material = &m;
        it.key = m.BatchKey();
        it.instance.color = color;
        it.depth = f.Depth(centre);
        it.order = order;
        f.Track(it.depth, radius);
        (m.blend == BlendMode::Opaque ? _opaque : _transparent).push_back(it);
    };
    // Billboards copy the camera's rotation, so they lie parallel to the picture plane instead of
    // each turning towards the eye. The quad faces -z and the camera looks along +z, so its front
    // is seen.
    const glm::mat4 facing = glm::mat4_cast(f.cameraRotation);

    for (SpriteRenderer* s : ShownList<SpriteRenderer>::Items()) {
        if (!s->enabled || s->GetScene() != &scene || !Shows(camera, s->layer)) continue;
        const Node& node = s->GetNode();
        glm::mat4 model;
        // Moves the quad so that the pivot, given as a fraction of the size, sits on the node.
        // With pivot (0.5, 0) and size (2, 4) the offset is (0, 2), and the node is at the middle
        // of the bottom edge.
        glm::vec3 offset((0.5f - s->pivot.x) * s->size.x, (0.5f - s->pivot.y) * s->size.y, 0.0f);
        // A billboard takes the node's position and scale but ignores its rotation.
        if (s->billboard)
            model = glm::translate(glm::mat4(1.0f), node.WorldPosition()) * facing *
                    glm::scale(glm::mat4(1.0f), node.LossyScale());
        else
            model = node.WorldMatrix();
        // The size acts first and the offset second, so the offset is in the sprite's units before
        // the node's own scale and rotation.
        model = model * glm::translate(glm::mat4(1.0f), offset) *
                glm::scale(glm::mat4(1.0f), glm::vec3(s->size, 1.0f));
        if (s->depthBias != 0.0f) {
            // Slide along the ray to the eye and shrink by the same ratio: unchanged on screen.
            glm::vec3 centre(model[3]);
            glm::vec3 toEye = camera.orthographic ? -f.cameraForward : f.cameraPos - centre;
            float distance = glm::length(toEye);
            // Skips the shift when it would carry the sprite to the eye or beyond it, where the
            // ratio would be zero or negative.
            if (distance > s->depthBias + 1e-3f) {
                // With the eye 10 away and a bias of 2, the sprite moves to 8 and shrinks to 0.8,
                // and 0.8 at 8 looks as large as 1 at 10. An orthographic view does not shrink
                // things with distance, so the size stays.
                float k = camera.orthographic ? 1.0f : (distance - s->depthBias) / distance;
                // Read from right to left: bring the centre to the origin, scale there, then put
                // it at its new place. Scaling without the first step would also move the sprite.
                glm::mat4 shift = glm::translate(glm::mat4(1.0f), centre + toEye / distance * s->depthBias) *
                                  glm::scale(glm::mat4(1.0f), glm::vec3(k)) *
                                  glm::translate(glm::mat4(1.0f), -centre);
                model = shift * model;
            }
        }
        addQuad(model, SpriteMaterial(s->sprite, s->blend, s->unlit), s->color, s->sortingOrder);
    }

    // One material for all halos, so halos next to each other in the sorted list go out in a
    // single draw.
    const Material& glow = SpriteMaterial("Glow", BlendMode::Additive, true);
    for (Halo* h : ShownList<Halo>::Items()) {
        if (!h->enabled || h->GetScene() != &scene || !Shows(camera, h->layer)) continue;
        const Node& node = h->GetNode();
        // A single scale for both directions keeps the halo round on an unevenly scaled node.
        float size = h->size * MaxScale(node.WorldMatrix());
        glm::mat4 model = glm::translate(glm::mat4(1.0f), node.WorldPosition()) * facing *
                          glm::scale(glm::mat4(1.0f), glm::vec3(size));
        glm::vec4 c = h->color;
        // The factor swings between 1 and 1 - pulse, so the halo dims but does not get brighter
        // than its colour. A pulse of 0.4 goes from 1 down to 0.6, pulseSpeed times per unit of
        // game time.
        if (h->pulse > 0.0f)
            c.a *= 1.0f - h->pulse * 0.5f * (1.0f + std::sin(f.time * h->pulseSpeed * 6.2831853f));
        addQuad(model, glow, c, 0);
    }

    for (ParticleEmitter* e : ShownList<ParticleEmitter>::Items()) {
        if (e->GetScene() != &scene || !Shows(camera, e->layer) || e->Particles().empty()) continue;
        // Fetched once per emitter, outside the particle loop, as the lookup builds a string key.
        const Material& m = SpriteMaterial(e->sprite, e->blend, true);
        for (const ParticleEmitter::Particle& p : e->Particles()) {
            float size = e->SizeOf(p);
            if (size <= 0.0f) continue;
            // The spin comes before the camera's rotation, so a particle turns within the picture
            // plane. Its angle grows with age, at p.spin radians per unit of age.
            glm::mat4 model = glm::translate(glm::mat4(1.0f), p.position) * facing *
                              glm::rotate(glm::mat4(1.0f), p.spin * p.age, glm::vec3(0, 0, 1)) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(size));
            addQuad(model, m, e->ColorOf(p), 0);
        }
    }

    for (RibbonRenderer* rb : ShownList<RibbonRenderer>::Items()) {
        if (!rb->enabled || rb->GetScene() != &scene || !Shows(camera, rb->layer)) continue;
        // Either end may be missing, in which case there is nothing to span and the ribbon is left
        // out.
        Node* a = rb->start.Get();
        Node* b = rb->end.Get();
        if (!a || !b) continue;
        glm::vec3 p0 = a->WorldPosition(), p1 = b->WorldPosition();
        glm::vec3 dir = p1 - p0;
        float length = glm::length(dir);
        if (length < 0.01f) continue;  // retracted
        // From the ribbon's middle to the eye; an orthographic view has one such direction for all
        // points.
        glm::vec3 toCamera =
            camera.orthographic ? -f.cameraForward : glm::normalize(f.cameraPos - (p0 + p1) * 0.5f);
        // Perpendicular to both the ribbon and the line of sight, so widening along it turns the
        // flat side to the camera. Its length is the sine of the angle between the two. A ribbon
        // pointing straight at the eye gives nearly zero and no usable direction, hence the test
        // that follows.
        glm::vec3 side = glm::cross(dir / length, toCamera);
        if (glm::length(side) < 1e-4f) continue;
        side = glm::normalize(side);
        const int n = std::clamp(rb->segments, 1, 64);
        // All ribbons share one mesh, so the indices of each must start after the vertices of
        // those before it.
        auto base = static_cast<std::uint32_t>(_ribbonGeometry.vertices.size());
        for (int i = 0; i <= n; ++i) {
            float t = static_cast<float>(i) / n;
            glm::vec3 p = p0 + dir * t;
            // The parabola 4t(1 - t) is 0 at both ends and 1 in the middle. With a sag of 0.1 and
            // a length of 5 the middle hangs 0.5 lower.
            p.y -= rb->sag * length * 4.0f * t * (1.0f - t);
            float w = glm::mix(rb->startWidth, rb->endWidth, t) * 0.5f;
            // The second texture coordinate runs from 0 to 1 across the strip, which puts the
            // texture's streak along its middle. Positions are already in world space.
            _ribbonGeometry.vertices.push_back({p - side * w, toCamera, {t, 0.0f}, rb->color});
            _ribbonGeometry.vertices.push_back({p + side * w, toCamera, {t, 1.0f}, rb->color});
        }
        for (int i = 0; i < n; ++i) {
            // Each step added two vertices, one for each edge, so step i begins at base + 2i and
            // the next pair at k + 2.
            auto k = base + static_cast<std::uint32_t>(i * 2);
            _ribbonGeometry.AddTriangle(k, k + 2, k + 3);
            _ribbonGeometry.AddTriangle(k, k + 3, k + 1);
        }
        // Ribbons skip the visibility test; their two ends enter the depth range with a margin of
        // 0.5.
        f.Track(f.Depth(p0), 0.5f);
        f.Track(f.Depth(p1), 0.5f);
    }
}

// Sets uniforms, texture, culling and blending for a material, or does nothing if the last one had
// the same key. Every material field read here must therefore be part of BatchKey, or a change in
// it would be missed. _program must be in use.
void SceneRenderer::ApplyMaterial(const Material& m, Frame& f) {
    if (f.material && f.material->BatchKey() == m.BatchKey()) return;
    f.material = &m;
    glUniform1i(Uniform("uUnlit"), m.unlit ? 1 : 0);
    glUniform1i(Uniform("uAdditive"), m.blend == BlendMode::Additive ? 1 : 0);
    glUniform1f(Uniform("uGloss"), m.gloss);
    glUniform1f(Uniform("uRim"), m.rim);
    glUniform1f(Uniform("uSway"), m.sway);
    // Opaque textured surfaces drop texels below half alpha, which cuts out shapes without
    // blending. Opaque surfaces without a texture get -1, so an alpha of zero or more is not cut.
    // Blended ones drop alpha below 0.004, so 1/255 (0.0039) goes and 2/255 stays.
    glUniform1f(Uniform("uAlphaCut"),
                m.blend == BlendMode::Opaque ? (m.texture.empty() ? -1.0f : 0.5f) : 0.004f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D,
                  m.texture.empty() ? _resources->White().id : _resources->Texture(m.texture).id);
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    switch (m.blend) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            break;
        case BlendMode::Transparent:
            glEnable(GL_BLEND);
            // Alpha has factors of its own, so the target's alpha builds up as coverage instead of
            // being multiplied by itself.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Blended surfaces are still tested against depth but do not write it, so they cannot
            // hide one another.
            glDepthMask(GL_FALSE);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Adds the colour weighted by its alpha and leaves the target's own alpha unchanged.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
            break;
    }
}

// Draws a sorted list, merging runs of neighbours that share mesh and key. The instances must
// already be in the GPU buffer in the order in which the lists are passed here. _upload merely
// counts how many instances earlier calls have used.
void SceneRenderer::DrawBatches(std::vector<Item>& items, Frame& f, RenderStats& stats) {
    std::size_t i = 0;
    // After 3 opaque items and 1 ribbon item this is 4, so a batch starting at i = 2 reads from
    // instance 6, byte 6 * 112 = 672.
    const std::size_t base = _upload.size();
    for (const Item& it : items) _upload.push_back(it.instance);
    while (i < items.size()) {
        std::size_t j = i + 1;
        while (j < items.size() && items[j].mesh == items[i].mesh && items[j].key == items[i].key) ++j;
        // The first item's material serves the whole run, which is sound because equal keys mean
        // equal state.
        ApplyMaterial(*items[i].material, f);
        glBindVertexArray(items[i].mesh->vao);
        // Changes the attributes of the bound vertex array, so the bind above must come first. It
        // is repeated for every batch, because a mesh's array still points at the offset of its
        // last use.
        _resources->BindInstances((base + i) * sizeof(InstanceData));
        const auto count = static_cast<GLsizei>(j - i);
        glDrawElementsInstanced(GL_TRIANGLES, items[i].mesh->indexCount, GL_UNSIGNED_INT, nullptr, count);
        stats.CountDraw(static_cast<std::uint64_t>(items[i].mesh->indexCount / 3),
                        static_cast<std::uint64_t>(count));
        i = j;
    }
}

// Fills the view with the sky gradient. Depth is neither tested nor written, so the depth just
// cleared stays. It relies on culling being off, as DrawCamera leaves it, and changes the program
// in use, so DrawCamera selects its own again afterwards.
void SceneRenderer::DrawSky(const Camera& camera, glm::ivec2 origin, glm::ivec2 size, RenderStats& stats) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glUseProgram(_skyProgram);
    // Looked up directly, since the cache in Uniform holds locations of _program, and those do not
    // apply to another program.
    glUniform2f(glGetUniformLocation(_skyProgram, "uOrigin"), static_cast<float>(origin.x),
                static_cast<float>(origin.y));
    glUniform3fv(glGetUniformLocation(_skyProgram, "uTop"), 1, glm::value_ptr(glm::vec3(camera.skyTopColor)));
    glUniform3fv(glGetUniformLocation(_skyProgram, "uHorizon"), 1,
                 glm::value_ptr(glm::vec3(camera.skyHorizonColor)));
    glUniform2f(glGetUniformLocation(_skyProgram, "uScreen"), static_cast<float>(size.x),
                static_cast<float>(size.y));
    glBindVertexArray(_skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    stats.CountDraw(1, 1);
}

// Draws one camera's view into the rectangle at origin. Culling has to come before the projection
// is final, because the depth range is fitted to what Collect found. An empty rectangle returns
// before the aspect ratio divides by the height.
void SceneRenderer::DrawCamera(Scene& scene, const Camera& camera, int width, int height, RenderStats& stats,
                               glm::ivec2 origin) {
    if (width <= 0 || height <= 0) return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Frame f;
    f.time = static_cast<float>(Time::GameTime());
    f.view = camera.ViewMatrix();
    f.cameraRotation = camera.GetNode().WorldRotation();
    f.cameraPos = camera.GetNode().WorldPosition();
    f.cameraForward = camera.GetNode().Forward();
    // Keeps the near plane above zero and the far plane beyond it, which the projection needs to
    // stay finite.
    const float nearPlane = std::max(camera.nearClipPlane, 1e-4f);
    const float farPlane = std::max(camera.farClipPlane, nearPlane + 1e-3f);
    // Culling uses the camera's full range; the fitted one is not known yet.
    f.planes = FrustumPlanes(Projection(camera, aspect, nearPlane, farPlane) * f.view);
    Collect(scene, camera, f);

    // Tighten the depth range to what is in view: a 4-degree camera 600 units off the lawn would
    // otherwise spend most of the depth buffer on empty air in front of it.
    float fitNear = nearPlane, fitFar = farPlane;
    if (f.farthest > f.nearest) {
        // One unit of margin on each side, kept within the camera's own planes. With planes at 0.3
        // and 1000 and objects at depths from 595 to 606, the range becomes 594 to 607.
        fitNear = std::clamp(f.nearest - 1.0f, nearPlane, farPlane);
        fitFar = std::clamp(f.farthest + 1.0f, fitNear + 0.01f, farPlane);
        if (fitNear >= fitFar) fitNear = nearPlane, fitFar = farPlane;
    }
    f.viewProj = Projection(camera, aspect, fitNear, fitFar) * f.view;

    glViewport(origin.x, origin.y, width, height);
    // Clears stay inside the view's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(origin.x, origin.y, width, height);
    // glClear obeys the depth mask, so with writes off the depth buffer would keep its old
    // content.
    glDepthMask(GL_TRUE);
    switch (camera.clearFlags) {
        case CameraClearFlags::Sky:
            // No colour clear here, since the sky covers every pixel of the view.
            glClear(GL_DEPTH_BUFFER_BIT);
            DrawSky(camera, origin, {width, height}, stats);
            break;
        case CameraClearFlags::SolidColor:
            glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        // Keeps the colours already there, so this camera's objects go on top of an earlier view.
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }

    // Brings equal meshes and keys together for batching. The order on screen does not matter
    // here, as the depth buffer sorts out opaque surfaces.
    std::stable_sort(_opaque.begin(), _opaque.end(), [](const Item& a, const Item& b) {
        return a.mesh != b.mesh ? a.mesh < b.mesh : a.key < b.key;
    });
    // Lower order first, then far to near, as blending needs. Ties keep the order of collection:
    // meshes, sprites, halos, particles. A batch forms just where equal items happen to be
    // neighbours.
    std::stable_sort(_transparent.begin(), _transparent.end(), [](const Item& a, const Item& b) {
        return a.order != b.order ? a.order < b.order : a.depth > b.depth;
    });

    glEnable(GL_DEPTH_TEST);
    // Lets a surface at exactly the same depth draw over an earlier one.
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);  // the view mirrors z (see Camera), which turns outside faces clockwise
    glCullFace(GL_BACK);
    // Must come before the uniforms below, which go to the program in use; DrawSky may have left
    // its own.
    glUseProgram(_program);
    glUniformMatrix4fv(Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(Uniform("uView"), 1, GL_FALSE, glm::value_ptr(f.view));
    glUniform1f(Uniform("uTime"), f.time);
    // Texture unit 0, the one ApplyMaterial binds to.
    glUniform1i(Uniform("uTexture"), 0);
    glUniform3fv(Uniform("uCameraPos"), 1, glm::value_ptr(f.cameraPos));
    glUniform3fv(Uniform("uFogColor"), 1, glm::value_ptr(glm::vec3(camera.fogColor)));
    glUniform2f(Uniform("uFog"), camera.fogStart, camera.fogEnd);

    // Default lighting for a scene with no enabled light, with the direction pointing from the
    // surface to the light.
    glm::vec3 toLight = glm::normalize(glm::vec3(-0.55f, 0.75f, -0.45f));
    glm::vec3 lightColor(1.0f, 0.95f, 0.86f), sky(0.52f, 0.58f, 0.68f), ground(0.38f, 0.34f, 0.27f),
        rim(1.0f, 0.85f, 0.6f);
    // The first enabled light of this scene replaces all the defaults and ends the search; further
    // lights have no effect. Its forward axis is the way the light travels, so it is negated.
    for (Light* l : ShownList<Light>::Items()) {
        if (!l->enabled || l->GetScene() != &scene) continue;
        toLight = -l->GetNode().Forward();
        lightColor = l->color * l->intensity;
        sky = l->ambientSky;
        ground = l->ambientGround;
        rim = l->rimColor;
        break;
    }
    glUniform3fv(Uniform("uLightDir"), 1, glm::value_ptr(toLight));
    glUniform3fv(Uniform("uLightColor"), 1, glm::value_ptr(lightColor));
    glUniform3fv(Uniform("uAmbientSky"), 1, glm::value_ptr(sky));
    glUniform3fv(Uniform("uAmbientGround"), 1, glm::value_ptr(ground));
    glUniform3fv(Uniform("uRimColor"), 1, glm::value_ptr(rim));

    // Every instance of this view goes up in one upload; batches then point into it.
    _upload.clear();
    // The extra one is for the single item that holds all ribbons.
    _upload.reserve(_opaque.size() + _transparent.size() + 1);
    std::vector<Item> ribbons;
    if (!_ribbonGeometry.indices.empty()) {
        GpuMesh& mesh = _resources->DynamicMesh("Ribbons");
        _resources->Upload(mesh, _ribbonGeometry);
        // The instance keeps its defaults, an identity matrix and white, because ribbon vertices
        // are already in world space and carry their own colours.
        Item it;
        it.mesh = &mesh;
        it.material = &_ribbonMaterial;
        it.key = _ribbonMaterial.BatchKey();
        ribbons.push_back(it);
    }
    const std::size_t total = _opaque.size() + _transparent.size() + ribbons.size();
    glBindBuffer(GL_ARRAY_BUFFER, _resources->InstanceBuffer());
    // Passing no data gives the buffer new storage, so the driver need not wait for draws that
    // still read the old content. At least one instance is reserved, so the size is not zero.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(std::max<std::size_t>(total, 1) * sizeof(InstanceData)), nullptr,
                 GL_STREAM_DRAW);
    // Instances are written after the batches are laid out; record them first.
    f.material = nullptr;
    std::vector<InstanceData>& all = _upload;
    // This order, opaque, ribbons, transparent, must match the DrawBatches calls below, which work
    // out their offsets by counting.
    for (const Item& it : _opaque) all.push_back(it.instance);
    for (const Item& it : ribbons) all.push_back(it.instance);
    for (const Item& it : _transparent) all.push_back(it.instance);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(all.size() * sizeof(InstanceData)),
                    all.data());
    // Back to zero, so that the first DrawBatches call starts at the beginning of the buffer.
    _upload.clear();
    // DrawBatches appends to _upload again only to know each batch's offset into the upload.
    DrawBatches(_opaque, f, stats);
    // Ribbons are blended, so they follow the opaque surfaces that may hide them. They come before
    // all other blended items, whatever their depth or order.
    DrawBatches(ribbons, f, stats);
    DrawBatches(_transparent, f, stats);

    // Puts back the state that the last material may have changed. Depth writes matter most, as a
    // later clear of the depth buffer depends on them.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    // The index buffer binding belongs to the bound vertex array, so leaving a mesh's array bound
    // would let a later index buffer bind change that mesh.
    glBindVertexArray(0);
}

}  // namespace Engine
