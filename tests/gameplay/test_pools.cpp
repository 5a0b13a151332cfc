// Object pools: growth and trimming at the run start, the two release types, the registry, the
// shell's pooled destruction, free-standing instances and pose restoring.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "gameplay/DynamicObjectsManager.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Pooling.h"
#include "tests/gameplay/LawnTestSupport.h"

namespace Wispmarsh {
namespace {

using LawnTest::LawnFixture;
using Pools = LawnFixture;

// Takes copies out of object pools, gives them back by the different routes, and checks who owns
// each node afterwards. A pool fills itself to maxPoolSize, grows when more copies are taken, and
// is cut back only by ResetObjectPools, which the game runs between runs. Returning a copy takes
// effect at once, while a destroyed node goes in a later frame, so the tests step Frames(1) before
// they count children or look for a name. Pools are found through a static registry by the name of
// their template.
constexpr const char* kStrip = "Prefabs/Lawn/GroundStrip1";
constexpr const char* kTufts = "Prefabs/Lawn/GrassTufts";

// Twelve copies from a pool of ten force it to grow by two. The extras live on until the reset,
// which takes back every active copy without a separate release and then keeps only ten.
TEST_F(Pools, AGrownPoolIsTrimmedBackToItsSizeAtTheNextReset) {
    DynamicObjectsManager& pool = Pool(kStrip, 10);
    ASSERT_EQ(pool.PooledObjectName(), "GroundStrip1");
    EXPECT_EQ(pool.FreeCount(), 10u);
    EXPECT_EQ(pool.PoolNode()->Parent(), pools);
    EXPECT_EQ(pool.PoolNode()->Name(), "GroundStrip1");

    std::vector<Engine::Node*> taken;
    for (int i = 0; i < 12; ++i) taken.push_back(pool.GetFormPool());
    EXPECT_EQ(pool.FreeCount(), 0u);
    ASSERT_EQ(pool.ActiveInstances().size(), 12u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(pool.ActiveInstances()[i].Get(), taken[i]) << "in the order they were taken";
        // Copies in use stay under the pool's node, so its child count covers free and active
        // copies alike.
        EXPECT_EQ(taken[i]->Parent(), pool.PoolNode());
        EXPECT_TRUE(taken[i]->IsShown());
    }

    DynamicObjectsManager::ResetObjectPools();
    EXPECT_TRUE(pool.ActiveInstances().empty());
    // The free count is right immediately, but the two extra nodes leave the tree only with the
    // next frame.
    EXPECT_EQ(pool.FreeCount(), 10u);
    Frames(1);
    EXPECT_EQ(pool.PoolNode()->ChildCount(), 10u) << "the two extra copies are destroyed";
    for (const auto& child : pool.PoolNode()->Children()) EXPECT_FALSE(child->IsShown());

    // Taking the planned number again reuses the kept copies.
    for (int i = 0; i < 10; ++i) pool.GetFormPool();
    // A child count still at 10 shows that no copy was created for these ten requests.
    Frames(1);
    EXPECT_EQ(pool.PoolNode()->ChildCount(), 10u);
}

TEST_F(Pools, ReleaseTypesParkFreeCopiesHiddenOrOutOfSight) {
    DynamicObjectsManager& hidden = Pool(kStrip, 2, ReleaseType::Deactivate);
    // The lambda sets the fields on the new component. This pool is built by hand because it needs
    // a parking place, and it uses another template since a second pool of the same name would
    // stay empty.
    DynamicObjectsManager& parked = Add<DynamicObjectsManager>(*world->CreateChild("Parked"), [](auto& p) {
        p.pooledObject = kTufts;
        p.maxPoolSize = 2;
        p.releaseType = ReleaseType::Reposititon;
        p.repositionCoordinate = {0, -500, 3};
    });
    for (const auto& child : hidden.PoolNode()->Children()) EXPECT_FALSE(child->IsShown());
    for (const auto& child : parked.PoolNode()->Children()) {
        EXPECT_TRUE(child->IsShown());
        EXPECT_EQ(child->WorldPosition(), glm::vec3(0, -500, 3));
    }

    Engine::Node* a = hidden.GetFormPool();
    Engine::Node* b = parked.GetFormPool();
    EXPECT_TRUE(a->IsShown());
    EXPECT_EQ(b->WorldPosition(), glm::vec3(0, -500, 3)) << "still parked until the caller places it";
    // Both copies are moved away first, so finding b at the parking place again proves that the
    // release put it there.
    a->SetWorldPosition({40, 0, 0});
    b->SetWorldPosition({40, 0, 0});

    // Release is static and is given only the node; it finds the owning pool by itself. Each copy
    // has to end up in its own pool, as the free counts below show.
    DynamicObjectsManager::Release(*a);
    DynamicObjectsManager::Release(*b);
    EXPECT_FALSE(a->IsShown());
    EXPECT_TRUE(b->IsShown());
    EXPECT_EQ(b->WorldPosition(), glm::vec3(0, -500, 3));
    EXPECT_EQ(hidden.FreeCount(), 2u);
    EXPECT_EQ(parked.FreeCount(), 2u);
}

// The first pool registered under a name keeps it. A later one with the same template makes no
// copies, no matter what size it asks for, and is not listed.
TEST_F(Pools, RegistryFindsTheFirstPoolOfATemplateName) {
    DynamicObjectsManager& first = Pool(kStrip, 1);
    DynamicObjectsManager& duplicate = Pool(kStrip, 3);
    EXPECT_EQ(DynamicObjectsManager::GetObjectPoolManagerByName("GroundStrip1"), &first);
    EXPECT_EQ(DynamicObjectsManager::GetObjectPoolManagerOfTemplate(kStrip), &first);
    EXPECT_EQ(DynamicObjectsManager::GetObjectPoolManagerByName("NoSuchTemplate"), nullptr);
    EXPECT_EQ(duplicate.FreeCount(), 0u) << "a duplicate stays empty";
    EXPECT_EQ(duplicate.PoolNode(), nullptr);
    EXPECT_EQ(DynamicObjectsManager::ObjectPoolManagers().size(), 1u);

    Engine::Node& root = *world->CreateChild("Root");
    // A manager marked as root is reached through RootObject and does not count as a pool, so the
    // list stays at one.
    Add<DynamicObjectsManager>(root, [](auto& p) { p.root = true; });
    EXPECT_EQ(DynamicObjectsManager::RootObject(), root.GetComponent<DynamicObjectsManager>());
    EXPECT_EQ(DynamicObjectsManager::ObjectPoolManagers().size(), 1u);

    scene.Destroy(*first.GetNodePtr());
    scene.Destroy(root);
    Frames(1);
    // The duplicate does not move up when the first pool goes: the name is simply unknown from
    // then on. The reference to the first pool must not be used after this frame.
    EXPECT_EQ(DynamicObjectsManager::GetObjectPoolManagerByName("GroundStrip1"), nullptr);
    EXPECT_EQ(DynamicObjectsManager::RootObject(), nullptr);
}

TEST_F(Pools, ReturnsAreCheckedAndForeignObjectsDestroyed) {
    DynamicObjectsManager& pool = Pool(kStrip, 1);
    // Debug output has to be enabled on the pool as well, or the messages checked below would not
    // be written.
    TestSupport::LogCatcher log(true);
    pool.debug = true;
    Engine::Node* a = pool.GetFormPool();
    Engine::Node* b = pool.GetFormPool();  // grown beyond the planned size
    pool.ReleaseToPool(*a);
    EXPECT_TRUE(log.Contains("ReleaseToPool: GroundStrip1 NumberOfInstancesInPool: 1"));
    log.Clear();
    // The counts in the message are taken before the return: one copy is free and this one is
    // still active.
    pool.ReleaseToPool(*b);
    EXPECT_TRUE(log.Contains("GroundStrip1 1 1"))
        << "a return to a full pool names the copy, free and active counts";
    // A return never destroys a copy, even above the planned size of 1. Trimming is left to the
    // next reset.
    EXPECT_EQ(pool.FreeCount(), 2u);

    log.Clear();
    pool.ReleaseToPool(*b);
    EXPECT_EQ(pool.FreeCount(), 2u) << "a second return of one copy is refused";
    EXPECT_TRUE(log.Contains("already in the pool"));
    // If the second return had been accepted, b would be free twice and two requests in a row
    // could yield the same node. The order in which the two calls run does not matter here.
    EXPECT_NE(pool.GetFormPool(), pool.GetFormPool()) << "so it is never handed out twice";

    Engine::Node& stranger = *world->CreateChild("Stranger");
    // A node that belongs to no pool is destroyed instead of returned.
    DynamicObjectsManager::Release(stranger);
    Frames(1);
    EXPECT_EQ(world->FindChild("Stranger"), nullptr);
}

TEST_F(Pools, TheShellsPooledDestructionGoesThroughThePools) {
    ASSERT_TRUE(Services::IsRegistered<Pooling>());
    DynamicObjectsManager& pool = Pool(kStrip, 1);
    Engine::Node* copy = pool.GetFormPool();
    Engine::Node& model = *world->CreateChild("MenuModel");

    // One call serves both kinds of node: a pooled copy goes back to its pool, while any other
    // node is destroyed. The copy pointer therefore stays valid below, but the model may only be
    // looked up by name.
    Services::Get<Pooling>().DestroyPooled(*copy);
    Services::Get<Pooling>().DestroyPooled(model);
    Frames(1);
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_FALSE(copy->IsShown());
    EXPECT_EQ(copy->Parent(), pool.PoolNode());
    EXPECT_EQ(world->FindChild("MenuModel"), nullptr);
}

TEST_F(Pools, FreeStandingInstancesAreRemovedAtRunStartUnlessMovedAway) {
    auto templ = Engine::Content::LoadPrefab(kStrip);
    ASSERT_TRUE(templ);
    const glm::quat turn(glm::radians(glm::vec3(0, 90, 0)));
    Engine::Node* staying = DynamicObjectsManager::CreateInstance(*templ, {1, 2, 3}, turn);
    Engine::Node* moved = DynamicObjectsManager::CreateInstance(*templ, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_NE(staying, nullptr);
    EXPECT_EQ(staying->Parent(), instances);
    EXPECT_EQ(staying->WorldPosition(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(glm::dot(staying->WorldRotation(), turn), 1.0f, 1e-5f);
    // Removal goes by parent: what still hangs under the instances node at the run start is
    // removed, so giving the node another parent is enough to keep it.
    moved->SetParent(world);

    DynamicObjectsManager::RemoveInstantiatedObjects();
    Frames(1);
    EXPECT_EQ(instances->ChildCount(), 0u);
    EXPECT_EQ(moved->Parent(), world);
    // Once moved away, the instance is its holder's to destroy.
    DynamicObjectsManager::DestroyInstance(*moved);
    Frames(1);
    EXPECT_EQ(world->FindChild("GroundStrip1"), nullptr);
}

TEST_F(Pools, ReturnedCopiesTakeTheReferencePoseBack) {
    DynamicObjectsManager& pool = Add<DynamicObjectsManager>(*world->CreateChild("Tufts"), [](auto& p) {
        p.pooledObject = kTufts;
        p.maxPoolSize = 1;
        p.repositionObjectToOriginal = true;
    });
    Engine::Node* copy = pool.GetFormPool();
    // The test moves children 0 and 1, so the template must have at least two.
    ASSERT_GE(copy->ChildCount(), 2u);
    // Measured before anything moves, while the copy still has its reference pose.
    const glm::vec3 tuft = copy->Child(1)->WorldPosition();
    copy->SetWorldPosition({30, 4, 0});
    copy->Child(1)->SetLocalPosition({9, 9, 9});
    copy->Child(1)->SetLocalRotation(glm::quat(glm::radians(glm::vec3(0, 0, 45))));
    copy->CreateChild("Extra");  // a child the reference does not have is left alone

    pool.ReleaseToPool(*copy);
    EXPECT_EQ(copy->WorldPosition(), glm::vec3(0));
    EXPECT_NEAR(glm::length(copy->Child(1)->WorldPosition() - tuft), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(copy->Child(1)->WorldRotation(), glm::quat(1, 0, 0, 0)), 1.0f, 1e-5f);

    // The run start restores the same way.
    Engine::Node* again = pool.GetFormPool();
    // The pool holds a single copy, so this is the same node as before, with its pose restored.
    again->Child(0)->SetLocalPosition({5, 5, 5});
    DynamicObjectsManager::ResetObjectPools();
    // Read without a frame in between: the reset restores the pose at once. The pool keeps its one
    // planned copy, so the pointer is still valid.
    EXPECT_NE(again->Child(0)->LocalPosition(), glm::vec3(5, 5, 5));
}

TEST_F(Pools, AMissingTemplateOrPoolParentIsReportedNotFatal) {
    TestSupport::LogCatcher log;
    DynamicObjectsManager& broken = Pool("Prefabs/Lawn/NoSuchStrip", 4);
    // With no template to copy, a request yields null, and callers have to expect that.
    EXPECT_EQ(broken.GetFormPool(), nullptr);
    EXPECT_TRUE(log.Contains("NoSuchStrip"));

    scene.Destroy(*pools);
    Frames(1);
    // Clears the messages of the first pool, so that the next check can only be met by the second
    // one.
    log.Clear();
    DynamicObjectsManager& homeless = Pool(kStrip, 2);
    EXPECT_TRUE(log.Contains("InstantiatedPoolGameObjects"));
    ASSERT_NE(homeless.GetFormPool(), nullptr);
    // Without the common parent, the pool hangs its node under its own manager and goes on
    // working.
    EXPECT_EQ(homeless.PoolNode()->Parent(), homeless.GetNodePtr());
}

}  // namespace
}  // namespace Wispmarsh
