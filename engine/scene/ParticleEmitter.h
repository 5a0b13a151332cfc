// ParticleEmitter: small sprites thrown out from its node that move, fade and shrink - boost
// sparkles while swinging, a burst when a fly is eaten, cut grass behind the mower. While shown it
// emits `rate` particles per second; each time it is shown it first throws `burst` at once (call
// Burst() for more). Particles live in the world, so they stay behind a moving emitter.
//
//   {"type": "ParticleEmitter", "sprite": "Sparkle", "rate": 0, "burst": 14, "speed": 6,
//    "lifetime": 0.5, "startColor": [1, 0.9, 0.5, 1], "endColor": [1, 0.6, 0.2, 0]}
//
// Draws come from a random source of its own, so effects never change the game's random draws.
// Particles advance on the game clock (they pause with the game).
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/platform/Random.h"
#include "engine/scene/Material.h"
#include "engine/scene/ShownList.h"

namespace Engine {

class ParticleEmitter : public Drawable<ParticleEmitter> {
public:
    struct Particle {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        float age = 0;
        float life = 1;
        float spin = 0;
    };

    static constexpr std::size_t kMaxParticles = 512;

    std::string sprite = "Sparkle";
    BlendMode blend = BlendMode::Additive;
    float rate = 10.0f;  // per second while shown
    int burst = 0;       // thrown at once each time it is shown
    float lifetime = 0.6f;
    float lifetimeSpread = 0.3f;  // share by which a particle's life varies
    float speed = 3.0f;
    float spread = 180.0f;  // degrees around `direction` (360: every way)
    glm::vec3 direction{0.0f, 1.0f, 0.0f};
    glm::vec3 gravity{0.0f, -4.0f, 0.0f};
    float drag = 1.5f;  // share of the speed lost per second
    float startSize = 0.5f;
    float endSize = 0.1f;
    glm::vec4 startColor{1.0f, 0.95f, 0.7f, 1.0f};
    glm::vec4 endColor{1.0f, 0.8f, 0.4f, 0.0f};
    int maxParticles = 128;

    ParticleEmitter() = default;
    // A copy starts with no particles of its own.
    ParticleEmitter(const ParticleEmitter& other);

    void Burst(int count);
    void Clear() { _particles.clear(); }
    const std::vector<Particle>& Particles() const { return _particles; }
    // Size and colour of a particle now.
    float SizeOf(const Particle& p) const;
    glm::vec4 ColorOf(const Particle& p) const;

    void OnShown() override;
    void Update() override;
    // Moves every particle on by dt seconds (Update does this with the frame time).
    void Simulate(float dt);

    static void Describe(TypeBuilder<ParticleEmitter>& t);

private:
    void Spawn();

    std::vector<Particle> _particles;
    float _carry = 0;  // emission owed from earlier frames
    RandomSource _random{0x5eed};
    bool _seeded = false;
};

}  // namespace Engine
