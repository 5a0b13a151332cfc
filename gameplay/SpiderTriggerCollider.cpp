/*
 * Turns the spider's contact with a fly into energy, sound, score and animation, and drives the
 * fading flash on the energy meter. OnTriggerEnter does the eating and only raises a flag for the
 * flash; Update then moves the opacity up and down on the game clock and draws each step through
 * ShowFlash. The spider and the flash image are looked up when first needed and kept as handles,
 * so a target that is gone is searched for again.
 */
#include "gameplay/SpiderTriggerCollider.h"

#include <algorithm>
#include <string>

#include "engine/core/Lookup.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "gameplay/DynamicObjectsManager.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Spider.h"
#include "gameplay/SpiderService.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

void SpiderTriggerCollider::Describe(Engine::TypeBuilder<SpiderTriggerCollider>& t) {
    t.Field("spiderFur", &SpiderTriggerCollider::spiderFur)
        .Field("spider", &SpiderTriggerCollider::spider)
        .Field("updateOpacityRate", &SpiderTriggerCollider::updateOpacityRate)
        .Field("updateOpacityByValue", &SpiderTriggerCollider::updateOpacityByValue);
}

// A handle set in the scene wins; otherwise the nearest Spider found through the parents is stored
// for later calls. Null means neither exists, and OnTriggerEnter then leaves the fly untouched.
Spider* SpiderTriggerCollider::GetSpider() {
    if (Spider* s = spider.Get()) return s;
    if (Spider* s = GetNode().GetComponentInParent<Spider>()) {
        spider = s->GetHandle<Spider>();
        return s;
    }
    return nullptr;
}

void SpiderTriggerCollider::OnTriggerEnter(Engine::Collider& other) {
    Engine::Node& fly = other.GetNode();
    // A fly already taken back (its pool hides it) is not eaten twice.
    if (!fly.CompareTag("Fly") || !fly.IsShownInHierarchy()) return;
    Spider* s = GetSpider();
    if (!s) return;

    s->IncreaseSwingEnergy(SpiderService::SpiderStatsModel()->flyEnergyBoost);
    if (MouseClickTriggering* web = MouseClickTriggering::GetInstance()) web->EatFly(other);
    // The fly is released only after the web has handled it, since EatFly still works with the
    // fly's collider.
    DynamicObjectsManager::Release(fly);
    s->StopSpiderSounds();
    s->PlaySound("AudioEat" + std::to_string(Engine::Random::Range(1, 3)));
    GameService::GameDataModel()->fliesSnapped += 1;
    increaseEnergyMeterFlashOpacity = true;
    if (Engine::Animator* fur = spiderFur.Get()) fur->SetBool("Eat", true);
}

// Each link of the lookup may be missing, and only a found image is stored, so a scene without the
// interface yet is tried again on the next step.
Engine::Image* SpiderTriggerCollider::FlashImage() {
    if (Engine::Image* image = _flashImage.Get()) return image;
    Engine::Node* ui = SceneService::UI();
    Engine::Node* flash = ui ? Engine::FindNode(*ui, kFlashNodeName, false) : nullptr;
    Engine::Image* image = flash ? flash->GetComponent<Engine::Image>() : nullptr;
    if (image) _flashImage = image->GetHandle<Engine::Image>();
    return image;
}

void SpiderTriggerCollider::ShowFlash() {
    if (Engine::Image* image = FlashImage())
        image->color = {1.0f, 1.0f, 1.0f, std::clamp(energyMeterFlashOpacityValue, 0.0f, 1.0f)};
}

void SpiderTriggerCollider::Update() {
    double now = Engine::Time::GameTime();
    if (increaseEnergyMeterFlashOpacity && now > nextUpdateOpacity) {
        nextUpdateOpacity = now + updateOpacityRate;
        if (energyMeterFlashOpacityValue < 1) {
            energyMeterFlashOpacityValue += updateOpacityByValue;
        } else {
            energyMeterFlashOpacityValue = 1;
            increaseEnergyMeterFlashOpacity = false;
            decreaseEnergyMeterFlashOpacity = true;
        }
        ShowFlash();
    }
    // Both phases share nextUpdateOpacity. The block above has just pushed it ahead, so the fade
    // down cannot start in the frame that reaches the peak. For the same reason a fly eaten during
    // the fade wins: at 0.6 on the way down, the value climbs from 0.6 to full first.
    if (decreaseEnergyMeterFlashOpacity && now > nextUpdateOpacity) {
        nextUpdateOpacity = now + updateOpacityRate;
        if (energyMeterFlashOpacityValue > 0) {
            energyMeterFlashOpacityValue -= updateOpacityByValue;
        } else {
            energyMeterFlashOpacityValue = 0;
            decreaseEnergyMeterFlashOpacity = false;
        }
        ShowFlash();
    }
}

}  // namespace Wispmarsh
