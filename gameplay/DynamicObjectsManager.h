// DynamicObjectsManager: pools of ready-made copies of a template (stems, ground strips, flies),
// so the endless lawn creates and destroys nothing while a run plays, plus the few operations for
// free-standing instances (objects that are created and destroyed, like the spider models).
//
// Each pool is this component placed in the scene with a template (a prefab path) and a size; one
// more, with `root` set, is the root manager. Pools find each other through a static registry
// keyed by the template's name (the prefab's root node name). On creation a pool makes
// `maxPoolSize` copies below its own node "<template name>", which sits under the node tagged
// "InstantiatedPoolGameObjects"; free-standing instances go under the node tagged
// "InstantiatedGameObjects".
//
//   auto* pool = DynamicObjectsManager::GetObjectPoolManagerByName("GrassStem");  // at creation only
//   Engine::Node* stem = pool->GetFormPool();    // the caller places it
//   ...
//   DynamicObjectsManager::Release(*stem);       // back to whichever pool owns it
//   DynamicObjectsManager::ResetObjectPools();   // run start: everything back, grown pools trimmed
//
// A free copy is hidden (Deactivate) or stays shown but parked at repositionCoordinate
// (Reposititon). Once the free stacks are warm, taking and returning copies allocates nothing:
// the stacks and the active list keep their capacity. Walking ActiveInstances while releasing
// copies removes entries from it: walk it from the back. Main thread only.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"

namespace Wispmarsh {

enum class ReleaseType {
    Deactivate = 0,   // a free copy is hidden
    Reposititon = 1,  // a free copy stays shown, moved out of sight to repositionCoordinate
};

class DynamicObjectsManager : public Engine::Behaviour<DynamicObjectsManager> {
public:
    static constexpr std::string_view kInstancesTag = "InstantiatedGameObjects";
    static constexpr std::string_view kPoolsTag = "InstantiatedPoolGameObjects";

    // Settings.
    bool root = false;
    bool debug = false;
    ReleaseType releaseType = ReleaseType::Deactivate;
    glm::vec3 repositionCoordinate{0.0f, -1000.0f, 0.0f};
    std::string pooledObject;  // prefab path of the template; the template's name is the pool's key
    int maxPoolSize = 0;
    bool repositionObjectToOriginal = false;

    // --- a pool ---
    // Takes a free copy (shown, still where it was parked), or makes a new one when none is free.
    Engine::Node* GetFormPool();
    void ReleaseToPool(Engine::Node& objectInstance);
    // Copies in use, in the order they were taken.
    const std::vector<Engine::Handle<Engine::Node>>& ActiveInstances() const { return _activeInstances; }
    std::size_t FreeCount() const { return _freeCopies.size(); }
    // The template's name ("" until the template has loaded).
    const std::string& PooledObjectName() const;
    const Engine::Node* Template() const { return _template.get(); }
    Engine::Node* PoolNode() const { return _instantiatedPoolObjectsSubNode.Get(); }

    // --- the registry ---
    // The first registered pool whose template has this name, or nullptr.
    static DynamicObjectsManager* GetObjectPoolManagerByName(std::string_view aName);
    // The pool of the template at this prefab path (by the template's name), or nullptr.
    static DynamicObjectsManager* GetObjectPoolManagerOfTemplate(const std::string& prefabPath);
    static DynamicObjectsManager* RootObject() { return _rootObject; }
    static const std::vector<DynamicObjectsManager*>& ObjectPoolManagers() { return _objectPoolManagers; }
    // Back to the pool whose node is the copy's parent; an object no pool owns is destroyed.
    static void Release(Engine::Node& objectInstance);
    // Every copy of every pool back on its free stack, each pool trimmed to maxPoolSize.
    static void ResetObjectPools();

    // --- free-standing instances ---
    static Engine::Node* CreateInstance(const Engine::Node& anObject, const glm::vec3& aPosition,
                                        const glm::quat& aRotation);
    static void DestroyInstance(Engine::Node& anObject);
    // Destroys every child of the free-standing parent (objects moved elsewhere are not touched).
    static void RemoveInstantiatedObjects();
    // The parent of free-standing instances (found by its tag on first use), or nullptr.
    static Engine::Node* InstantiatedObjectsNode();
    // objectToReset takes the reference's world position and rotation, then each child i that of
    // child i of reference, and so on down. Extra children on either side are left alone.
    static void ResetToOriginal(Engine::Node& objectToReset, const Engine::Node& reference);

    void Awake() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<DynamicObjectsManager>& t);

private:
    Engine::Node* MakeCopy();
    void Park(Engine::Node& copy) const;
    void TakeBack(Engine::Node& copy);
    bool RemoveActive(const Engine::Node& copy);

    static inline std::vector<DynamicObjectsManager*> _objectPoolManagers;
    static inline DynamicObjectsManager* _rootObject = nullptr;
    static inline Engine::Handle<Engine::Node> _instantiatedObjectsNode;
    static inline Engine::Handle<Engine::Node> _instantiatedPoolObjectsNode;

    std::shared_ptr<Engine::Node> _template;
    Engine::Handle<Engine::Node> _instantiatedPoolObjectsSubNode;
    std::vector<Engine::Handle<Engine::Node>> _freeCopies;
    std::vector<Engine::Handle<Engine::Node>> _activeInstances;
    Engine::Handle<Engine::Node> _referenceCopy;
    bool _registered = false;
};

}  // namespace Wispmarsh
