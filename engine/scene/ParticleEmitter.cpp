/*
 * Creates, moves and retires an emitter's particles. OnShown seeds the random source once and
 * throws the burst; after that Update passes the frame time to Simulate, which ages the particles,
 * drops the expired ones and emits new ones. Spawn is the single place where particles are made,
 * so the cap holds for bursts and steady emission alike. SizeOf and ColorOf derive the look from
 * age and change nothing.
 */
#include "engine/scene/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>

#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace Engine {

// The settings are copied by hand, so a new one must be added here or copies get its default. The
// particles, carry and random state start fresh, and the copy seeds itself when first shown.
ParticleEmitter::ParticleEmitter(const ParticleEmitter& other) : Drawable<ParticleEmitter>(other) {
    sprite = other.sprite;
    blend = other.blend;
    rate = other.rate;
    burst = other.burst;
    lifetime = other.lifetime;
    lifetimeSpread = other.lifetimeSpread;
    speed = other.speed;
    spread = other.spread;
    direction = other.direction;
    gravity = other.gravity;
    drag = other.drag;
    startSize = other.startSize;
    endSize = other.endSize;
    startColor = other.startColor;
    endColor = other.endColor;
    maxParticles = other.maxParticles;
}

void ParticleEmitter::OnShown() {
    Drawable<ParticleEmitter>::OnShown();
    if (!_seeded) {
        // Each emitter gets its own sequence, the same on every run.
        _random.Seed(std::hash<std::string>()(GetNode().Name()) ^ 0x9e3779b97f4a7c15ull);
        // A later showing continues the sequence instead of repeating the first one.
        _seeded = true;
    }
    _carry = 0;
    if (burst > 0) Burst(burst);
}

void ParticleEmitter::Spawn() {
    // Negative limits become 0 before the cast, which would otherwise turn them into a huge
    // unsigned number.
    const std::size_t cap =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(0, maxParticles)), kMaxParticles);
    if (_particles.size() >= cap) return;
    Particle p;
    p.position = GetNode().WorldPosition();
    // A direction within `spread` degrees of the emitter's direction (in the node's frame).
    glm::vec3 axis = glm::length(direction) > 1e-5f ? glm::normalize(direction) : glm::vec3(0, 1, 0);
    axis = glm::normalize(GetNode().WorldRotation() * axis);
    // The spread is the full opening angle: 180 allows up to 90 degrees off the axis, and 360
    // reaches every direction.
    float cone = glm::radians(std::clamp(spread, 0.0f, 360.0f)) * 0.5f;
    float cosTheta = std::cos(cone * _random.Value());
    float phi = 2.0f * glm::pi<float>() * _random.Value();
    // The helper must not be nearly parallel to the axis, or the cross product shrinks to zero and
    // cannot be normalised.
    glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 u = glm::normalize(glm::cross(axis, helper)), v = glm::cross(axis, u);
    // Rounding could push the difference just below zero, and its square root would be NaN.
    float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    glm::vec3 dir = axis * cosTheta + (u * std::cos(phi) + v * std::sin(phi)) * sinTheta;
    p.velocity = dir * speed * _random.Range(0.6f, 1.0f);
    // A lifetime of 0.6 with spread 0.3 gives 0.42 to 0.78 seconds. The floor keeps life above
    // zero for the divisions in SizeOf and ColorOf.
    p.life = std::max(0.05f, lifetime * (1.0f + lifetimeSpread * _random.Range(-1.0f, 1.0f)));
    p.spin = _random.Range(-3.0f, 3.0f);
    _particles.push_back(p);
}

void ParticleEmitter::Burst(int count) {
    for (int i = 0; i < std::min(count, static_cast<int>(kMaxParticles)); ++i) Spawn();
}

// Expired particles go before new ones are spawned, which frees room under the cap. Particles
// spawned here first move on the next call.
void ParticleEmitter::Simulate(float dt) {
    if (dt <= 0) return;
    // Drag 1.5 over 0.02 seconds keeps 0.97 of the velocity; the floor at 0 stops a long step from
    // reversing it.
    const float keep = std::max(0.0f, 1.0f - drag * dt);
    for (Particle& p : _particles) {
        p.age += dt;
        p.velocity = p.velocity * keep + gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.life; });
    if (enabled && rate > 0) {
        // Fractions add up across frames: rate 10 at 0.016 seconds adds 0.16, so the seventh frame
        // emits one and carries 0.12. The cap is never below 1, or rates under 1 would never emit.
        _carry += rate * dt;
        // A long frame emits at most a second's worth, so a stall does not end in a flood.
        _carry = std::min(_carry, std::max(rate, 1.0f));
        while (_carry >= 1.0f) {
            Spawn();
            _carry -= 1.0f;
        }
    }
}

void ParticleEmitter::Update() {
    Simulate(Time::DeltaTime());
}

float ParticleEmitter::SizeOf(const Particle& p) const {
    // The share of life used up drives the blend: sizes 0.5 to 0.1 give 0.3 at half life.
    float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    return glm::mix(startSize, endSize, t);
}

glm::vec4 ParticleEmitter::ColorOf(const Particle& p) const {
    float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    return glm::mix(startColor, endColor, t);
}

// Burst and Clear are listed as operations, so they can be reached by name like the fields.
void ParticleEmitter::Describe(TypeBuilder<ParticleEmitter>& t) {
    t.Field("sprite", &ParticleEmitter::sprite)
        .Field("blend", &ParticleEmitter::blend)
        .Field("rate", &ParticleEmitter::rate)
        .Field("burst", &ParticleEmitter::burst)
        .Field("lifetime", &ParticleEmitter::lifetime)
        .Field("lifetimeSpread", &ParticleEmitter::lifetimeSpread)
        .Field("speed", &ParticleEmitter::speed)
        .Field("spread", &ParticleEmitter::spread)
        .Field("direction", &ParticleEmitter::direction)
        .Field("gravity", &ParticleEmitter::gravity)
        .Field("drag", &ParticleEmitter::drag)
        .Field("startSize", &ParticleEmitter::startSize)
        .Field("endSize", &ParticleEmitter::endSize)
        .Field("startColor", &ParticleEmitter::startColor)
        .Field("endColor", &ParticleEmitter::endColor)
        .Field("maxParticles", &ParticleEmitter::maxParticles)
        .Field("layer", &ParticleEmitter::layer)
        .Field("enabled", &ParticleEmitter::enabled)
        .Operation("Burst", &ParticleEmitter::Burst)
        .Operation("Clear", &ParticleEmitter::Clear)
        .Operation("SetEnabled", &ParticleEmitter::SetEnabled);
}

}  // namespace Engine
