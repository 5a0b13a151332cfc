/*
 * Keeps one stack of free copies and one list of active copies per template, and moves nodes
 * between them instead of creating and destroying them. Awake builds a pool and enters it in the
 * static registry; GetFormPool moves a copy to the active list, and Release finds the owning pool
 * by the copy's parent node and passes it to ReleaseToPool. ResetObjectPools does the same return
 * for all registered pools at once. The free-standing instances bypass the stacks and share only
 * the tagged-node lookup.
 */
#include "gameplay/DynamicObjectsManager.h"

#include <algorithm>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace Wispmarsh {

namespace {

// Depth first, testing a node before its children, so with several matches the first in tree order
// wins.
Engine::Node* FindTagged(Engine::Node& node, std::string_view tag) {
    if (node.CompareTag(tag)) return &node;
    for (const auto& child : node.Children())
        if (Engine::Node* hit = FindTagged(*child, tag)) return hit;
    return nullptr;
}

Engine::Node* FindTagged(Engine::Scene* scene, std::string_view tag) {
    if (!scene) return nullptr;
    for (const auto& root : scene->Roots())
        if (Engine::Node* hit = FindTagged(*root, tag)) return hit;
    return nullptr;
}

// The cached tagged node, searched again while it is unknown or gone.
Engine::Node* Tagged(Engine::Handle<Engine::Node>& cache, Engine::Scene* scene, std::string_view tag) {
    // A live node that has left its scene counts as gone too. After a failed search the cache is
    // empty, so each later call walks the scene again until the tag turns up.
    if (Engine::Node* n = cache.Get(); n && n->GetScene()) return n;
    Engine::Node* found = FindTagged(scene, tag);
    cache = found ? found->GetHandle() : Engine::Handle<Engine::Node>();
    return found;
}

// PooledObjectName returns a reference, so the empty case needs a string that outlives the call.
const std::string kNoName;

}  // namespace

const std::string& DynamicObjectsManager::PooledObjectName() const {
    return _template ? _template->Name() : kNoName;
}

// The root manager only publishes itself and builds no pool. For a pool, each early return leaves
// it unregistered, and GetFormPool then yields nullptr because the template or the pool node is
// missing.
void DynamicObjectsManager::Awake() {
    if (root) {
        _rootObject = this;
        return;
    }
    if (pooledObject.empty()) {
        Engine::Log::Error("DynamicObjectsManager on " + GetNode().Name() + ": no pooledObject set");
        return;
    }
    _template = Engine::Content::LoadPrefab(pooledObject);
    if (!_template) return;  // the loader has logged why
    // One pool per template name: a second component with the same name makes no copies and stays
    // out of the registry.
    if (GetObjectPoolManagerByName(_template->Name())) return;
    if (maxPoolSize < 0) {
        Engine::Log::Warning("DynamicObjectsManager " + _template->Name() +
                             ": negative maxPoolSize, using 0");
        maxPoolSize = 0;
    }

    Engine::Scene* scene = GetScene();
    // Called only to fill the shared cache, so that a later CreateInstance need not search the
    // scene.
    Tagged(_instantiatedObjectsNode, scene, kInstancesTag);
    Engine::Node* parent = Tagged(_instantiatedPoolObjectsNode, scene, kPoolsTag);
    if (!parent) {
        Engine::Log::Error("DynamicObjectsManager: no node tagged " + std::string(kPoolsTag) +
                           "; the pool of " + _template->Name() + " lives below " + GetNode().Name());
        parent = &GetNode();
    }
    // This node doubles as the ownership mark: Release recognises a pool's copies by having it as
    // their parent.
    _instantiatedPoolObjectsSubNode = parent->CreateChild(_template->Name())->GetHandle();

    // Room for the planned copies and a few more, so a run that grows the pool a little still
    // takes and returns without allocating.
    const std::size_t capacity = static_cast<std::size_t>(maxPoolSize) * 2 + 8;
    // For maxPoolSize 10 this is room for 28 handles in each list.
    _freeCopies.reserve(capacity);
    _activeInstances.reserve(capacity);
    for (int i = 0; i < maxPoolSize; ++i) {
        Engine::Node* copy = MakeCopy();
        Park(*copy);
        _freeCopies.push_back(copy->GetHandle());
    }
    // An untouched copy that serves as the pose model for TakeBack. It sits beside the pool node,
    // not below it, and is never put on the free stack. Under Reposititon it is parked at
    // repositionCoordinate too, so resetting a copy to it leaves that copy parked while its
    // children regain their original places.
    if (repositionObjectToOriginal) {
        Engine::Node& reference = scene->Instantiate(*_template, parent);
        reference.SetWorldPosition(glm::vec3(0.0f));
        reference.SetWorldRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        Park(reference);
        _referenceCopy = reference.GetHandle();
    }
    // Registered last, once the copies exist, so that lookups by name find only a finished pool.
    _objectPoolManagers.push_back(this);
    _registered = true;
}

void DynamicObjectsManager::OnDestroy() {
    if (_rootObject == this) _rootObject = nullptr;
    // The registry holds raw pointers, so a pool must take itself out before it dies; the flag
    // skips the search for components that never got in.
    if (_registered) {
        auto& list = _objectPoolManagers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        _registered = false;
    }
}

// The new copy stands at the world origin and is not parked: Awake parks it, while GetFormPool
// hands it straight out.
Engine::Node* DynamicObjectsManager::MakeCopy() {
    Engine::Node* parent = _instantiatedPoolObjectsSubNode.Get();
    Engine::Scene* scene = parent ? parent->GetScene() : GetScene();
    Engine::Node& copy = scene->Instantiate(*_template, parent);
    copy.SetWorldPosition(glm::vec3(0.0f));
    copy.SetWorldRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    return &copy;
}

void DynamicObjectsManager::Park(Engine::Node& copy) const {
    if (releaseType == ReleaseType::Reposititon)
        copy.SetWorldPosition(repositionCoordinate);
    else
        copy.SetShown(false);
}

// The copy returned last is taken first. Free handles whose node is gone or about to be destroyed
// are discarded on the way, so a stack of only such entries ends in a new copy.
Engine::Node* DynamicObjectsManager::GetFormPool() {
    if (!_template || !_instantiatedPoolObjectsSubNode) return nullptr;
    Engine::Node* copy = nullptr;
    while (!copy && !_freeCopies.empty()) {
        copy = _freeCopies.back().Get();  // a copy destroyed by someone else is skipped
        _freeCopies.pop_back();
        if (copy && copy->IsDestroyPending()) copy = nullptr;
    }
    if (copy) {
        if (releaseType == ReleaseType::Deactivate) copy->SetShown(true);
    } else {
        // The pool may grow past maxPoolSize here; ResetObjectPools trims it again.
        copy = MakeCopy();
    }
    _activeInstances.push_back(copy->GetHandle());
    return copy;
}

// The erase shifts later entries down instead of swapping in the last one, which keeps
// ActiveInstances in the order of taking.
bool DynamicObjectsManager::RemoveActive(const Engine::Node& copy) {
    auto it = std::find_if(_activeInstances.begin(), _activeInstances.end(),
                           [&](const Engine::Handle<Engine::Node>& h) { return h.Get() == &copy; });
    if (it == _activeInstances.end()) return false;
    _activeInstances.erase(it);
    return true;
}

// Leaves the active list alone, because ResetObjectPools calls this while iterating over it;
// callers remove the entry themselves. The reset follows Park, so the reference's pose is the
// final one.
void DynamicObjectsManager::TakeBack(Engine::Node& copy) {
    _freeCopies.push_back(copy.GetHandle());
    Park(copy);
    if (repositionObjectToOriginal)
        if (const Engine::Node* reference = _referenceCopy.Get()) ResetToOriginal(copy, *reference);
}

void DynamicObjectsManager::ReleaseToPool(Engine::Node& objectInstance) {
    const bool wasActive = RemoveActive(objectInstance);
    if (!wasActive) {
        // A second return would put one copy on the free stack twice and hand it out twice.
        const bool alreadyFree =
            std::any_of(_freeCopies.begin(), _freeCopies.end(),
                        [&](const Engine::Handle<Engine::Node>& h) { return h.Get() == &objectInstance; });
        if (alreadyFree) {
            Engine::Log::Warning("ReleaseToPool: " + objectInstance.Name() + " is already in the pool");
            return;
        }
    }
    // Only a warning; the copy is still kept. With maxPoolSize 10, ten copies free and three in
    // use, it logs 10 and 3: the one added back counts the copy RemoveActive has just taken out.
    if (_freeCopies.size() >= static_cast<std::size_t>(std::max(maxPoolSize, 0)))
        Engine::Log::Warning(objectInstance.Name() + " " + std::to_string(_freeCopies.size()) + " " +
                             std::to_string(_activeInstances.size() + (wasActive ? 1 : 0)));
    // A copy that was moved under another node comes home here, so that Release can recognise it
    // next time.
    if (Engine::Node* node = _instantiatedPoolObjectsSubNode.Get(); node && objectInstance.Parent() != node)
        objectInstance.SetParent(node, true);
    TakeBack(objectInstance);
    if (debug)
        Engine::Log::Info("ReleaseToPool: " + PooledObjectName() +
                          " NumberOfInstancesInPool: " + std::to_string(_freeCopies.size()));
}

DynamicObjectsManager* DynamicObjectsManager::GetObjectPoolManagerByName(std::string_view aName) {
    for (DynamicObjectsManager* pool : _objectPoolManagers)
        if (pool->PooledObjectName() == aName) return pool;
    return nullptr;
}

// The path serves only to learn the template's name, so two paths whose templates share a name
// lead to the same pool.
DynamicObjectsManager* DynamicObjectsManager::GetObjectPoolManagerOfTemplate(const std::string& prefabPath) {
    if (prefabPath.empty()) return nullptr;
    std::shared_ptr<Engine::Node> templ = Engine::Content::LoadPrefab(prefabPath);
    return templ ? GetObjectPoolManagerByName(templ->Name()) : nullptr;
}

// Ownership is judged by the direct parent alone. A pooled copy currently attached elsewhere is
// therefore destroyed here; pass such a copy to its pool's ReleaseToPool instead.
void DynamicObjectsManager::Release(Engine::Node& objectInstance) {
    Engine::Node* parent = objectInstance.Parent();
    if (parent)
        for (DynamicObjectsManager* pool : _objectPoolManagers)
            if (pool->_instantiatedPoolObjectsSubNode.Get() == parent) {
                pool->ReleaseToPool(objectInstance);
                return;
            }
    if (Engine::Scene* scene = objectInstance.GetScene()) scene->Destroy(objectInstance);
}

void DynamicObjectsManager::ResetObjectPools() {
    for (DynamicObjectsManager* pool : _objectPoolManagers) {
        for (const Engine::Handle<Engine::Node>& handle : pool->_activeInstances)
            if (Engine::Node* copy = handle.Get()) pool->TakeBack(*copy);
        // Cleared only after the loop, and clear keeps the vector's capacity for the next run.
        pool->_activeInstances.clear();
        const auto planned = static_cast<std::size_t>(std::max(pool->maxPoolSize, 0));
        // With maxPoolSize 10 and 14 handles on the stack, the last four are popped and their
        // nodes destroyed.
        while (pool->_freeCopies.size() > planned) {
            Engine::Node* extra = pool->_freeCopies.back().Get();
            pool->_freeCopies.pop_back();
            if (extra)
                if (Engine::Scene* scene = extra->GetScene()) scene->Destroy(*extra);
        }
    }
}

Engine::Node* DynamicObjectsManager::InstantiatedObjectsNode() {
    return Tagged(_instantiatedObjectsNode, Engine::Scene::Current(), kInstancesTag);
}

Engine::Node* DynamicObjectsManager::CreateInstance(const Engine::Node& anObject, const glm::vec3& aPosition,
                                                    const glm::quat& aRotation) {
    // Without a tagged parent the instance is created in the current scene with no parent. The
    // pose is set after creation and in world space, so it does not depend on where the parent
    // stands.
    Engine::Node* parent = InstantiatedObjectsNode();
    Engine::Scene* scene = parent ? parent->GetScene() : Engine::Scene::Current();
    if (!scene) {
        Engine::Log::Error("CreateInstance: no scene for " + anObject.Name());
        return nullptr;
    }
    Engine::Node& instance = scene->Instantiate(anObject, parent);
    instance.SetWorldPosition(aPosition);
    instance.SetWorldRotation(aRotation);
    return &instance;
}

void DynamicObjectsManager::DestroyInstance(Engine::Node& anObject) {
    if (Engine::Scene* scene = anObject.GetScene()) scene->Destroy(anObject);
}

void DynamicObjectsManager::RemoveInstantiatedObjects() {
    Engine::Node* parent = InstantiatedObjectsNode();
    if (!parent || !parent->GetScene()) return;
    for (const auto& child : parent->Children()) parent->GetScene()->Destroy(*child);
}

void DynamicObjectsManager::ResetToOriginal(Engine::Node& objectToReset, const Engine::Node& reference) {
    // The node before its children: placing the children first and moving the node afterwards
    // would carry them away from the poses just copied.
    objectToReset.SetWorldPosition(reference.WorldPosition());
    objectToReset.SetWorldRotation(reference.WorldRotation());
    // Children are paired by index, not by name, so a copy whose children were reordered would
    // receive the wrong poses. With 3 children against 5, only the first 3 are set.
    const std::size_t shared = std::min(objectToReset.ChildCount(), reference.ChildCount());
    for (std::size_t i = 0; i < shared; ++i) ResetToOriginal(*objectToReset.Child(i), *reference.Child(i));
}

void DynamicObjectsManager::Describe(Engine::TypeBuilder<DynamicObjectsManager>& t) {
    t.Field("root", &DynamicObjectsManager::root)
        .Field("debug", &DynamicObjectsManager::debug)
        .Field("releaseType", &DynamicObjectsManager::releaseType)
        .Field("repositionCoordinate", &DynamicObjectsManager::repositionCoordinate)
        .Field("pooledObject", &DynamicObjectsManager::pooledObject)
        .Field("maxPoolSize", &DynamicObjectsManager::maxPoolSize)
        .Field("repositionObjectToOriginal", &DynamicObjectsManager::repositionObjectToOriginal);
}

}  // namespace Wispmarsh
