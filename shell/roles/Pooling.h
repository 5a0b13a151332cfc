// Pooling: giving a node made from a pool back to its pool (the gameplay module's
// DynamicObjectsManager implements it).
#pragma once

namespace Engine {
class Node;
}

namespace Wispmarsh {

class Pooling {
public:
    virtual ~Pooling() = default;

    // Fallback: the node is destroyed at the end of the frame.
    virtual void DestroyPooled(Engine::Node& node);
};

}  // namespace Wispmarsh
