/*
 * Sorts what enters the trigger by its tag. An anchor matters only when it is the one the web
 * holds, while the spider's body sets off the whole catch: volume away, web dropped, push set,
 * controller told.
 */
#include "gameplay/MowerTriggerCollider.h"

#include "engine/physics/Collider.h"
#include "gameplay/MouseClickTriggering.h"
#include "gameplay/Spider.h"
#include "shell/SceneService.h"

namespace Wispmarsh {

void MowerTriggerCollider::OnTriggerEnter(Engine::Collider& other) {
    MouseClickTriggering* web = MouseClickTriggering::GetInstance();
    Engine::Node& node = other.GetNode();
    if (node.CompareTag("WebConnectionPoint")) {
        if (web && web->GetWebConnectionCollider() == &other) web->RemoveObjects();
        return;
    }
    if (!node.CompareTag("SpiderPhysicalBody")) return;

    Engine::Node* volume = mouseClickCollider.Get();
    if (!volume && web) volume = &web->GetNode();
    if (volume) {
        glm::vec3 p = volume->WorldPosition();
        // Goes before RemoveObjects, because anchors and flies the volume still overlaps could
        // become candidates again.
        volume->SetWorldPosition({p.x, MouseClickTriggering::kParkHeight, p.z});
    }
    if (web) web->RemoveObjects();
    if (Spider* spider = node.GetComponentInParent<Spider>()) spider->SetAbsoluteForce(kCaughtForce);
    // The run controller takes the news by the operation's name, wherever it is built.
    if (Engine::Component* controller = SceneService::InGameController())
        Engine::TypeRegistry::Invoke(*controller, "SetCatchedByMower");
}

}  // namespace Wispmarsh
