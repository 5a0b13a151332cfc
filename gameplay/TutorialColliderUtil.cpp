/*
 * Filters physics contacts down to the spider's body and passes the zone's node to every
 * subscriber, in order of subscription.
 */
#include "gameplay/TutorialColliderUtil.h"

#include "engine/physics/Collider.h"

namespace Wispmarsh {

// Ids start at 1 and are not reused after Unsubscribe, so 0 can stand for no subscription.
std::uint64_t TutorialZoneNotice::Subscribe(Listener listener) {
    _listeners.emplace_back(++_nextId, std::move(listener));
    return _nextId;
}

void TutorialZoneNotice::Unsubscribe(std::uint64_t id) {
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void TutorialZoneNotice::Invoke(Engine::Node& zone) const {
    // Looping over a copy keeps the iteration valid when a listener changes _listeners.
    const auto listeners = _listeners;
    for (const auto& [id, fn] : listeners)
        if (fn) fn(zone);
}

void TutorialColliderUtil::OnTriggerEnter(Engine::Collider& other) {
    if (other.GetNodePtr() && other.GetNode().CompareTag(kSpiderTag))
        tutorialColliderUtilEnter.Invoke(GetNode());
}

void TutorialColliderUtil::OnTriggerExit(Engine::Collider& other) {
    if (other.GetNodePtr() && other.GetNode().CompareTag(kSpiderTag))
        tutorialColliderUtilExit.Invoke(GetNode());
}

}  // namespace Wispmarsh
