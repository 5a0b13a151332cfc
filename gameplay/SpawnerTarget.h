// SpawnerTarget: the node the spawners follow along x - the spider's physical body. The lawn and
// the flies are laid ahead of it and taken back behind it.
//
// SpiderService points it at the new in-run spider's "SpiderPhysicalBody" whenever a spider type
// is selected; the run controller may point it elsewhere before it initialises the spawners.
//
//   SpawnerTarget::Set(body);
//   if (const Engine::Node* target = SpawnerTarget::Get()) float x = target->WorldPosition().x;
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

class SpawnerTarget {
public:
    static void Set(Engine::Node* node) {
        _target = node ? node->GetHandle() : Engine::Handle<Engine::Node>();
    }
    // nullptr while none is set or after it was destroyed: the spawners then wait.
    static Engine::Node* Get() { return _target.Get(); }

private:
    static inline Engine::Handle<Engine::Node> _target;
};

}  // namespace Wispmarsh
