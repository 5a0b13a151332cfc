// Ground strips of one and of three kinds, and the background tiles: what is laid ahead, what goes
// back behind, the pitch, and the error when a row has nothing to continue from.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/BGTileSpawnerRoutine.h"
#include "gameplay/GrassLayerSpawnerRoutine.h"
#include "gameplay/SpawnerRoutine.h"
#include "tests/gameplay/LawnTestSupport.h"

namespace Wispmarsh {
namespace {

using LawnTest::LawnFixture;

// Keeps the order of the row, so the result can be compared with a list running from left to
// right. Each handle must still refer to a live node, since it is read without a check.
std::vector<float> Xs(const std::vector<Engine::Handle<Engine::Node>>& row) {
    std::vector<float> xs;
    for (const auto& h : row) xs.push_back(h.Get()->WorldPosition().x);
    return xs;
}

// Builds the spawners with the pools they draw from. The pools come first, because a row whose
// pool was never placed has nothing to lay, as the error test shows.
class Strips : public LawnFixture {
protected:
    // With an offset of 0 the strips lie edge to edge at the template's width; any other value
    // used here becomes the pitch itself.
    SpawnerRoutine& Tufts(float offset) {
        // The 4 is no limit on the row: the run start test has eight tufts out at once.
        Pool("Prefabs/Lawn/GrassTufts", 4);
        return Add<SpawnerRoutine>(*world->CreateChild("Tufts"), [&](SpawnerRoutine& s) {
            s.spawnerTemplate = "Prefabs/Lawn/GrassTufts";  // 12 wide
            s.triggerDistance = 20;
            s.spawnStartXCoordinate = -5;
            s.spawnYCoordinate = 1;
            s.spawnZCoordinate = -3;
            s.offset = offset;
        });
    }
    GrassLayerSpawnerRoutine& Ground() {
        for (const char* t :
             {"Prefabs/Lawn/GroundStrip1", "Prefabs/Lawn/GroundStrip2", "Prefabs/Lawn/GroundStrip3"})
            Pool(t, 3);
        return Add<GrassLayerSpawnerRoutine>(*world->CreateChild("Ground"), [](GrassLayerSpawnerRoutine& s) {
            s.spawnerTemplate1 = "Prefabs/Lawn/GroundStrip1";  // 20 wide
            s.spawnerTemplate2 = "Prefabs/Lawn/GroundStrip2";
            s.spawnerTemplate3 = "Prefabs/Lawn/GroundStrip3";
            s.triggerDistance = 30;
        });
    }
};

TEST_F(Strips, AStripRowIsLaidAheadAtItsPitchAndGivenBackBehind) {
    struct Case {
        float offset;
        float pitch;
    };
    // The second pitch is smaller than the 12 wide strip, so neighbours overlap and the width can
    // no longer stand in for the pitch.
    for (const Case& c : {Case{0, 12}, Case{7.5f, 7.5f}}) {
        SpawnerRoutine& row = Tufts(c.offset);
        EXPECT_EQ(row.Pitch(), c.pitch);
        row.ResetSpawner();
        // No target has been placed in this test, so the reset lays the first strip alone and the
        // rest comes with the ticks.
        ASSERT_EQ(Xs(row.objectPool), std::vector<float>{-5});
        EXPECT_EQ(row.objectPool[0].Get()->WorldPosition(), glm::vec3(-5, 1, -3));

        row.Tick(10);  // laid until the last strip is at least 20 ahead of 10
        std::vector<float> expected;
        // Continues until the last strip is at 30 or beyond: -5, 7, 19, 31 at a pitch of 12, and
        // -5, 2.5, 10, 17.5, 25, 32.5 at 7.5.
        for (float x = -5; expected.empty() || expected.back() < 30; x += c.pitch) expected.push_back(x);
        EXPECT_EQ(Xs(row.objectPool), expected) << "offset " << c.offset;

        // Strips more than 3 x 20 behind go back to the pool; the row stays one pitch apart.
        row.Tick(75);
        const auto xs = Xs(row.objectPool);
        // The limit is 75 - 3 x 20 = 15. At a pitch of 12 the strips at -5 and 7 are gone and 19
        // leads; at 7.5 the first one left is at 17.5.
        EXPECT_GE(xs.front(), 75 - 60);
        EXPECT_LT(xs.front() - c.pitch, 75 - 60) << "the one before it went back";
        EXPECT_GE(xs.back(), 75 + 20);
        for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_FLOAT_EQ(xs[i] - xs[i - 1], c.pitch);
        // Equal counts show that a strip leaving the row also went back to the pool, and that none
        // is out without being listed.
        EXPECT_EQ(row.objectPoolManager->ActiveInstances().size(), row.objectPool.size());

        // The next case builds a row and a pool under the same names, so both are taken down here,
        // and the frame lets the deferred destruction finish.
        DynamicObjectsManager::ResetObjectPools();
        scene.Destroy(*row.GetNodePtr());
        scene.Destroy(*row.objectPoolManager->GetNodePtr());
        Frames(1);
    }
}

TEST_F(Strips, ARunStartLaysTheRowUpToTheSpiderAtOnce) {
    Target(50);
    SpawnerRoutine& row = Tufts(0);
    row.ResetSpawner();
    // The row must reach 50 + 20 = 70: 67 falls short, so 79 is laid as well. Nothing is taken
    // back, as the limit behind is 50 - 60 = -10.
    EXPECT_EQ(Xs(row.objectPool), (std::vector<float>{-5, 7, 19, 31, 43, 55, 67, 79}));
    GrassLayerSpawnerRoutine& ground = Ground();
    ground.ResetSpawner();
    // Here the reach is 50 + 30 = 80, and a strip exactly at 80 is enough.
    EXPECT_EQ(Xs(ground.objectPool), (std::vector<float>{0, 20, 40, 60, 80}));
    // A row starts with the first kind; the kinds after it are left open here.
    EXPECT_EQ(ground.objectTypePool.front(), 1);
}

TEST_F(Strips, ARowWithNothingToContinueFromLogsEveryTick) {
    TestSupport::LogCatcher log;
    SpawnerRoutine& tufts = Add<SpawnerRoutine>(*world->CreateChild("NoPool"), [](SpawnerRoutine& s) {
        s.spawnerTemplate = "Prefabs/Lawn/GrassTufts";  // its pool was never placed
    });
    tufts.ResetSpawner();
    tufts.Tick(0);
    tufts.Tick(0);
    // One message for each tick; the reset adds none with this text. The message carries the
    // template's name without its folder.
    EXPECT_EQ(log.Count("Spawner error: GrassTufts"), 2u);

    GrassLayerSpawnerRoutine& ground =
        Add<GrassLayerSpawnerRoutine>(*world->CreateChild("NoPools"), [](GrassLayerSpawnerRoutine& s) {
            s.spawnerTemplate1 = "Prefabs/Lawn/GroundStrip1";
            s.spawnerTemplate2 = "Prefabs/Lawn/GroundStrip2";
            s.spawnerTemplate3 = "Prefabs/Lawn/GroundStrip3";
        });
    ground.ResetSpawner();
    // Drops what was logged so far, because the check below compares the whole log and not just a
    // part of it.
    log.Clear();
    ground.Tick(0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error"});
}

TEST_F(Strips, GroundStripsOfThreeKindsGoBackToThePoolOfTheirKind) {
    GrassLayerSpawnerRoutine& ground = Ground();
    EXPECT_EQ(ground.Pitch(), 20);
    ground.ResetSpawner();
    ASSERT_EQ(ground.objectTypePool, std::vector<int>{1});

    // Kinds run from 1 to 3 and index the vector directly, so slot 0 stays unused.
    std::vector<int> seen(4, 0);
    // The step of 7 is shorter than the 20 wide strip, so ticks that lay nothing mix with ticks
    // that lay one.
    for (float x = 0; x < 2000; x += 7) {
        ground.Tick(x);
        // objectPool and objectTypePool run side by side: the kind at an index tells which pool
        // the strip at that index goes back to. If one list were shortened without the other,
        // strips would return to the wrong pool.
        ASSERT_EQ(ground.objectPool.size(), ground.objectTypePool.size());
        const auto xs = Xs(ground.objectPool);
        for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], 20);
        EXPECT_GE(xs.back(), x + 30);
        // 90 is three times the trigger distance; the further 20 allows the front strip to lag by
        // one pitch.
        EXPECT_GE(xs.front(), x - 90 - 20);
        for (std::size_t i = 0; i < ground.objectPool.size(); ++i) {
            const int kind = ground.objectTypePool[i];
            // Stops the test before an unexpected kind could index outside seen.
            ASSERT_TRUE(kind >= 1 && kind <= 3);
            // Counts a strip again on each tick it is out, so the totals show that a kind
            // appeared, not how often it was laid.
            ++seen[kind];
            EXPECT_EQ(ground.objectPool[i].Get()->Name(), "GroundStrip" + std::to_string(kind));
        }
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
    // Every strip out is listed once, and every pool holds only its own kind.
    std::size_t out = 0;
    for (DynamicObjectsManager* pool :
         {ground.objectPoolManager1, ground.objectPoolManager2, ground.objectPoolManager3}) {
        out += pool->ActiveInstances().size();
        // A strip handed back to the wrong pool would show up here under a foreign name.
        for (const auto& child : pool->PoolNode()->Children())
            EXPECT_EQ(child->Name(), pool->PooledObjectName());
    }
    EXPECT_EQ(out, ground.objectPool.size());
}

class Tiles : public LawnFixture {
protected:
    // A recycle distance of 0 turns recycling off: the first test below keeps its tile at -40
    // after the view has passed its right edge.
    BGTileSpawnerRoutine& Backdrop(float recycle) {
        Engine::Node& holder = *world->CreateChild("Backdrop");
        // The tiles get a parent of their own, so its child count is the number of tiles.
        Engine::Node& parent = *holder.CreateChild("Tiles");
        return Add<BGTileSpawnerRoutine>(holder, [&](BGTileSpawnerRoutine& s) {
            s.parentObject = parent.GetHandle();
            s.TemplateBGTile1 = "Prefabs/Lawn/BGHedge";  // 40 wide
            s.TemplateBGTile2 = "Prefabs/Lawn/BGFence";
            s.TemplateBGTile3 = "Prefabs/Lawn/BGFlowers";
            s.TemplateBGTile4 = "Prefabs/Lawn/BGShed";
            s.triggerDistance = 100;
            s.spawnStartXCoordinate = -40;
            s.spawnYCoordinate = 2;
            s.spawnZCoordinate = 50;
            s.spawnedStartBGTileCount = 3;
            s.recycleBehindDistance = recycle;
        });
    }
    std::vector<std::string> Names(const BGTileSpawnerRoutine& s) {
        std::vector<std::string> names;
        for (const auto& t : s.parentObject.Get()->Children()) names.push_back(t->Name());
        return names;
    }
};

TEST_F(Tiles, TilesCycleThroughTheFourTemplatesEndToEnd) {
    BGTileSpawnerRoutine& bg = Backdrop(0);
    bg.InitSpawner();
    EXPECT_EQ(Names(bg), (std::vector<std::string>{"BGHedge", "BGFence", "BGFlowers"}));
    // Three tiles 40 wide from -40 end at 80. The value is the right edge of the last tile, which
    // is also where the next one starts.
    EXPECT_EQ(bg.mostRightBGTileXCoord, 80);
    EXPECT_EQ(bg.parentObject.Get()->Child(2)->WorldPosition(), glm::vec3(40, 2, 50));

    bg.Follow(-21);  // 80 is 101 ahead: not below 100
    EXPECT_EQ(bg.spawnedBGTileCount, 3);
    bg.Follow(-19);  // 99 ahead: one tile at 80
    bg.Follow(0);    // 120 ahead
    bg.Follow(21);   // 99 ahead: one tile at 120
    // The same position again lays nothing, since the edge is now at 160, 139 ahead.
    bg.Follow(21);
    EXPECT_EQ(Names(bg), (std::vector<std::string>{"BGHedge", "BGFence", "BGFlowers", "BGShed", "BGHedge"}));
    EXPECT_EQ(bg.mostRightBGTileXCoord, 160);
    EXPECT_EQ(bg.parentObject.Get()->Child(4)->WorldPosition().x, 120);
}

TEST_F(Tiles, RecycledTilesKeepTheBackdropBoundedAndANewRunLaysItAgain) {
    BGTileSpawnerRoutine& bg = Backdrop(80);
    bg.InitSpawner();
    for (float x = 0; x < 3000; x += 5) {
        bg.Follow(x);
        // The 40 is a margin of one tile below the full trigger distance.
        EXPECT_GE(bg.mostRightBGTileXCoord, x + 100 - 40);
    }
    // Without recycling, 3000 units of travel would leave more than seventy tiles.
    EXPECT_LE(bg.parentObject.Get()->ChildCount(), 10u) << "tiles far behind were moved ahead";
    const std::size_t made = bg.parentObject.Get()->ChildCount();

    // Laid tiles still cycle through the templates from left to right.
    std::vector<std::pair<float, std::string>> laid;
    // Moved tiles need not sit among the children in order of position, so they are sorted by x
    // before neighbours are compared.
    for (const auto& t : bg.parentObject.Get()->Children())
        laid.emplace_back(t->WorldPosition().x, t->Name());
    std::sort(laid.begin(), laid.end());
    const std::vector<std::string> cycle{"BGHedge", "BGFence", "BGFlowers", "BGShed"};
    for (std::size_t i = 1; i < laid.size(); ++i) {
        // Tiles that do not touch say nothing about the cycle, so such pairs are passed over.
        if (laid[i].first - laid[i - 1].first != 40) continue;
        const auto at = std::find(cycle.begin(), cycle.end(), laid[i - 1].second) - cycle.begin();
        // The remainder closes the cycle: after BGShed at 3 comes (3 + 1) % 4 = 0, BGHedge.
        EXPECT_EQ(laid[i].second, cycle[(at + 1) % 4]);
    }

    // The next run starts back at 0, behind every laid tile: the backdrop is laid again from the start.
    bg.Follow(0);
    // Laying the backdrop again reuses the tiles at hand, so their number neither grows nor
    // shrinks.
    EXPECT_EQ(bg.parentObject.Get()->ChildCount(), made);
    bool covered = false;
    // A tile's position is its left edge, so it covers 0 when it starts at or before 0 and ends
    // beyond it.
    for (const auto& t : bg.parentObject.Get()->Children())
        covered |= t->WorldPosition().x <= 0 && t->WorldPosition().x + 40 > 0;
    EXPECT_TRUE(covered);
}

}  // namespace
}  // namespace Wispmarsh
