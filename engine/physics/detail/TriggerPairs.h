// TriggerPairs: which collider pairs with a trigger overlap, step by step, and the enter / stay /
// exit callbacks that follow from the difference between two steps.
//
// Each step the system lists the overlapping pairs it finds (Add), then Deliver compares them with
// the previous step's list, both sorted by the colliders' serials so the order never depends on
// Bullet's internal pair order. A pair holds both colliders and their nodes, so a collider that was
// hidden or destroyed can still be handed to its partner's OnTriggerExit on the next step. The two
// lists keep their capacity: steady steps allocate nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {

class Collider;
class Node;
struct ColliderState;

class TriggerPairs {
public:
    TriggerPairs();

    void BeginStep();
    // a and b overlap now; at least one of them is a trigger. Duplicates are fine.
    void Add(ColliderState& a, ColliderState& b);
    // Calls the components of both nodes of every pair that entered, stayed or left.
    void Deliver();
    void Clear();

    std::size_t Count() const { return _previous.size(); }

private:
    struct Pair {
        std::uint64_t key = 0;
        std::shared_ptr<Collider> first;  // the trigger (the one that joined first if both are)
        std::shared_ptr<Collider> second;
        std::shared_ptr<Node> firstNode;
        std::shared_ptr<Node> secondNode;
        // Each side gets Exit only after it got Enter: a side skipped because a collider left
        // during the callbacks never began.
        bool firstIn = false;
        bool secondIn = false;
    };
    enum class Event { Enter, Stay, Exit };

    // The node's components, while the pair still takes part (exits go out regardless).
    static void Call(const Pair& p, const std::shared_ptr<Node>& node, Collider& other, Event e);
    static bool Active(const Pair& p);
    static void Overlapping(Pair& p);
    static void Left(const Pair& p);

    std::vector<Pair> _previous;  // sorted by key, delivered
    std::vector<Pair> _current;   // this step's, sorted by Deliver
};

}  // namespace Engine
