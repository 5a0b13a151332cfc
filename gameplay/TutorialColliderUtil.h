// TutorialColliderUtil: a trigger volume of the tutorial that tells listeners when the spider's
// physical body (tagged "SpiderPhysicalBody") enters or leaves it. The events are class-wide and
// carry the volume's own node, so one listener can tell the zones apart by name.
//
//   auto id = TutorialColliderUtil::tutorialColliderUtilEnter.Subscribe([](Engine::Node& zone) { ... });
//   TutorialColliderUtil::tutorialColliderUtilEnter.Unsubscribe(id);
//
// The node needs a collider with isTrigger set. Main thread only (physics callbacks run there).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

// Listeners taking the zone's node; a listener may subscribe or unsubscribe while it is called
// (that counts from the next notice).
class TutorialZoneNotice {
public:
    using Listener = std::function<void(Engine::Node&)>;
    std::uint64_t Subscribe(Listener listener);
    void Unsubscribe(std::uint64_t id);
    void Invoke(Engine::Node& zone) const;
    std::size_t Count() const { return _listeners.size(); }

private:
    std::vector<std::pair<std::uint64_t, Listener>> _listeners;
    std::uint64_t _nextId = 0;
};

class TutorialColliderUtil : public Engine::Behaviour<TutorialColliderUtil> {
public:
    static constexpr std::string_view kSpiderTag = "SpiderPhysicalBody";

    static inline TutorialZoneNotice tutorialColliderUtilEnter;
    static inline TutorialZoneNotice tutorialColliderUtilExit;

    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;
};

}  // namespace Wispmarsh
