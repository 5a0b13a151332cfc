#include "engine/physics/detail/TriggerPairs.h"

#include <algorithm>

#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/detail/ColliderState.h"

namespace Engine {
namespace {
// Room for the pairs of a busy step before the first one happens.
constexpr std::size_t kInitialPairs = 64;
}  // namespace

TriggerPairs::TriggerPairs() {
    _previous.reserve(kInitialPairs);
    _current.reserve(kInitialPairs);
}

void TriggerPairs::BeginStep() {
    _current.clear();
}

void TriggerPairs::Add(ColliderState& sa, ColliderState& sb) {
    Collider& a = sa.owner;
    Collider& b = sb.owner;
    // The trigger speaks first; between two triggers, the one that joined first.
    const bool aFirst = sa.Trigger() && (!sb.Trigger() || sa.serial < sb.serial);
    Collider& first = aFirst ? a : b;
    Collider& second = aFirst ? b : a;
    const std::uint32_t lo = std::min(sa.serial, sb.serial);
    const std::uint32_t hi = std::max(sa.serial, sb.serial);
    Pair& p = _current.emplace_back();
    p.key = (static_cast<std::uint64_t>(lo) << 32) | hi;
    p.first = std::static_pointer_cast<Collider>(first.shared_from_this());
    p.second = std::static_pointer_cast<Collider>(second.shared_from_this());
    p.firstNode = first.GetNode().shared_from_this();
    p.secondNode = second.GetNode().shared_from_this();
}

bool TriggerPairs::Active(const Pair& p) {
    return p.first->IsSimulated() && p.second->IsSimulated();
}

void TriggerPairs::Call(const Pair& p, const std::shared_ptr<Node>& node, Collider& other, Event e) {
    // Only the components there when the call began, each checked again right before its call:
    // an earlier one may have hidden or destroyed it, or one of the two colliders.
    const std::size_t count = node->Components().size();
    for (std::size_t i = 0; i < count && i < node->Components().size(); ++i) {
        if (e != Event::Exit && !Active(p)) return;
        std::shared_ptr<Component> c = node->Components()[i];
        if (!c->IsActive()) continue;
        switch (e) {
            case Event::Enter:
                Scene::Guard(c.get(), "OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
                break;
            case Event::Stay:
                Scene::Guard(c.get(), "OnTriggerStay", [&] { c->OnTriggerStay(other); });
                break;
            case Event::Exit:
                Scene::Guard(c.get(), "OnTriggerExit", [&] { c->OnTriggerExit(other); });
                break;
        }
    }
}

void TriggerPairs::Overlapping(Pair& p) {
    if (!Active(p)) return;
    const bool firstWasIn = p.firstIn;
    p.firstIn = true;
    Call(p, p.firstNode, *p.second, firstWasIn ? Event::Stay : Event::Enter);
    if (!Active(p)) return;
    const bool secondWasIn = p.secondIn;
    p.secondIn = true;
    Call(p, p.secondNode, *p.first, secondWasIn ? Event::Stay : Event::Enter);
}

void TriggerPairs::Left(const Pair& p) {
    if (p.firstIn) Call(p, p.firstNode, *p.second, Event::Exit);
    if (p.secondIn) Call(p, p.secondNode, *p.first, Event::Exit);
}

void TriggerPairs::Deliver() {
    auto byKey = [](const Pair& a, const Pair& b) { return a.key < b.key; };
    std::sort(_current.begin(), _current.end(), byKey);
    _current.erase(std::unique(_current.begin(), _current.end(),
                               [](const Pair& a, const Pair& b) { return a.key == b.key; }),
                   _current.end());

    // What carries over from the last step, and exits first: what left makes room before what
    // arrives.
    std::size_t j = 0;
    for (Pair& old : _previous) {
        while (j < _current.size() && _current[j].key < old.key) ++j;
        if (j < _current.size() && _current[j].key == old.key) {
            _current[j].firstIn = old.firstIn;
            _current[j].secondIn = old.secondIn;
            continue;
        }
        Left(old);
    }
    // Then, pair by pair, arrivals and stays.
    for (Pair& now : _current) Overlapping(now);
    _current.erase(std::remove_if(_current.begin(), _current.end(),
                                  [](const Pair& p) { return !p.firstIn && !p.secondIn; }),
                   _current.end());
    _previous.swap(_current);
    _current.clear();
}

void TriggerPairs::Clear() {
    _previous.clear();
    _current.clear();
}

}  // namespace Engine
