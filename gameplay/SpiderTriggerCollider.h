// SpiderTriggerCollider: on the spider's physical body, next to its eating trigger. A collider
// tagged "Fly" that touches it is eaten: energy up by the flyEnergyBoost stat (capped), the web
// forgets the fly, the fly goes back to its pool, the spider gulps, the run counts it, the fur
// plays its eating clip and the energy meter's flash starts.
//
// The flash is the interface node "SwingEnergyLabelFlash": its image is drawn white with the
// alpha stepping up by updateOpacityByValue every updateOpacityRate seconds to full, then down
// again the same way (0.4, 0.8, 1.2 -> 1, 0.6, 0.2, -0.2 -> 0 with the defaults; the alpha shown
// is clamped to [0, 1]).
#pragma once

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"

namespace Engine {
class Collider;
}

namespace Wispmarsh {

class Spider;

class SpiderTriggerCollider : public Engine::Behaviour<SpiderTriggerCollider> {
public:
    static constexpr const char* kFlashNodeName = "SwingEnergyLabelFlash";

    // Settings.
    Engine::Handle<Engine::Animator> spiderFur;
    Engine::Handle<Spider> spider;
    float updateOpacityRate = 0.05f;
    float updateOpacityByValue = 0.4f;

    // Flash state.
    bool increaseEnergyMeterFlashOpacity = false;
    bool decreaseEnergyMeterFlashOpacity = false;
    double nextUpdateOpacity = 0;
    float energyMeterFlashOpacityValue = 0;

    void OnTriggerEnter(Engine::Collider& other) override;
    void Update() override;

    static void Describe(Engine::TypeBuilder<SpiderTriggerCollider>& t);

private:
    Spider* GetSpider();
    Engine::Image* FlashImage();
    void ShowFlash();

    Engine::Handle<Engine::Image> _flashImage;
};

}  // namespace Wispmarsh
