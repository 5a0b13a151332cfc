/*
 * Lets a component reach its scene through its node, names it by its runtime type, and ties its
 * resumable steps to the scene's scheduler, which holds them, so starting or stopping steps needs
 * a scene.
 */
#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace Engine {

Component::~Component() = default;

Scene* Component::GetScene() const {
    return _node ? _node->GetScene() : nullptr;
}

std::string Component::TypeName() const {
    return TypeRegistry::NameOf(typeid(*this));
}

StepHandle Component::StartCoroutine(Task task) {
    Scene* scene = GetScene();
    if (!scene || !_active) {
        // Same rule as for hidden nodes everywhere: a step needs a shown owner to be resumed.
        Log::Warning("Coroutine couldn't be started because " + TypeName() + " on " +
                     (_node ? _node->Name() : std::string("(no node)")) + " is not shown");
        // The task is dropped unrun: its frame starts suspended, so none of its body has executed.
        return {};
    }
    return scene->Steps().Start(this, std::move(task));
}

void Component::StopCoroutine(const StepHandle& step) {
    // A handle to another component's step, or to one already gone, is ignored.
    if (auto state = step.State(); state && state->owner == this) {
        if (Scene* scene = GetScene()) scene->Steps().Stop(*state);
    }
}

void Component::StopAllCoroutines() {
    if (Scene* scene = GetScene()) scene->Steps().StopAllOf(this);
}

void Component::RemapReferences(const CloneMap& map) {
    TypeRegistry::RemapFields(*this, map);
}

}  // namespace Engine
