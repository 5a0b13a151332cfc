// The stem grids: block planning with the skip thresholds, the never-random columns and offsets,
// the neighbour rule, the tutorial layout and forced stems, the window, GetGrasses' bounds, and
// the leapfrog of the two grids.
#include <gtest/gtest.h>

#include <vector>

#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassMatrix.h"
#include "tests/gameplay/LawnTestSupport.h"

namespace Wispmarsh {
namespace {

using LawnTest::LawnFixture;
using State = GrassMatrix::State;

// Plans stem grids, reads their cells back, and then drives a pair of grids through the spawner
// that owns them. Init marks the cells that get a stem as Inactive; Update turns those inside the
// window Active with a copy from the pool, and leaving the window or calling ReleaseShown turns
// them back to Inactive. Planning alone needs no pool, so those tests pass nullptr, while the
// window tests create the pool before the grid. Planning draws from the shared Engine::Random, so
// the tests that sample many plans set the seed right before each Init.
constexpr const char* kStem = "Prefabs/Lawn/GrassStem";

// The radius is the spacing of the cells: column i stands at minX + i * radius and row j at j *
// radius. With the default 2, a grid of 20 columns laid at 0 ends at 40. The rotation ranges keep
// their defaults, and no stem is forced.
GrassMatrix::Layout At(float minX, float radius = 2) {
    return {.minX = minX, .minY = 0, .minZ = -2, .maxZ = 2, .radius = radius, .tutorialGrassCoords = {}};
}

// Counts Inactive cells, which are planned but not shown, over every row of the columns [first,
// end). A cell already holding a copy is Active and would not be counted, so this fits only grids
// that have not been updated since Init.
int PlannedInColumns(const GrassMatrix& g, int first, int end) {
    int n = 0;
    for (int i = first; i < end; ++i)
        for (int j = 0; j < g.Rows(); ++j) n += g.Cell(i, j).state == State::Inactive;
    return n;
}

class GrassGrid : public LawnFixture {};

// The chance of an empty block row follows the start of the grid, not the place of each block
// column. A grid laid at 50 covers block columns starting at 50, 60 .. 120; if each used its own
// x, the share would be near 0.81 instead of the expected half.
TEST_F(GrassGrid, EmptyBlockRowsBecomeLikelierWithTheGridsStart) {
    // skip1 100 and a far skip2: only the first empty block row is in play.
    const GrassMatrix::Definition def{.columns = 40,
                                      .rows = 15,
                                      .blockSizeX = 5,
                                      .blockSizeY = 5,
                                      .skip1Distance = 100,
                                      .skip2Distance = 1000000};
    struct Case {
        float xLow;
        double low, high;  // share of block columns with an empty block row
    };
    // With skip1Distance 100 the chance is xLow / 100, held at 1 from there on: 0 gives none, 50
    // gives half, 100 and 250 give certainty. The ends are checked exactly; the middle is a sample
    // of 300 seeds by 8 block columns, 2400 in all, whose spread is about 0.01, so a margin of
    // 0.05 is wide enough.
    for (const Case& c : {Case{0, 0, 0}, Case{50, 0.45, 0.55}, Case{100, 1, 1}, Case{250, 1, 1}}) {
        GrassMatrix grid(def, nullptr);
        int columns = 0, withEmptyRow = 0;
        for (int seed = 0; seed < 300; ++seed) {
            Engine::Random::Seed(seed);
            grid.Init(At(c.xLow));
            // 40 columns in blocks of 5 make 8 block columns, and 15 rows make 3 block rows.
            for (int b = 0; b < 8; ++b, ++columns) {
                const int stems = PlannedInColumns(grid, b * 5, b * 5 + 5);
                // The far second threshold still leaves a second empty row at most 1 time in 100.
                ASSERT_TRUE(stems >= 1 && stems <= 3) << "one stem per block row";
                // Fewer than 3 stems means at least one empty block row. A column with two empty
                // rows still counts once, so the share cannot pass 1.
                withEmptyRow += stems < 3;
            }
        }
        const double share = static_cast<double>(withEmptyRow) / columns;
        EXPECT_GE(share, c.low) << "xLow " << c.xLow;
        EXPECT_LE(share, c.high) << "xLow " << c.xLow;
    }
}

// 20 rows in blocks of 5 give 4 block rows. At 400 both thresholds are passed, so both empty rows
// are certain and 4 - 2 = 2 stems remain. Getting 2 for every seed also shows that the second
// empty row is never the same as the first, which would leave 3.
TEST_F(GrassGrid, BeyondBothSkipDistancesTwoBlockRowsStayEmpty) {
    GrassMatrix grid({.columns = 20,
                      .rows = 20,
                      .blockSizeX = 5,
                      .blockSizeY = 5,
                      .skip1Distance = 100,
                      .skip2Distance = 200},
                     nullptr);
    for (int seed = 0; seed < 50; ++seed) {
        Engine::Random::Seed(seed);
        grid.Init(At(400));
        for (int b = 0; b < 4; ++b) EXPECT_EQ(PlannedInColumns(grid, b * 5, b * 5 + 5), 2);
    }
}

TEST_F(GrassGrid, StemsKeepOutOfPartialBlocksAndTheFirstTwoOffsets) {
    // Neither size is a multiple of the block size: 22 = 4 * 5 + 2 and 12 = 2 * 5 + 2, which
    // leaves two columns and two rows over.
    GrassMatrix grid({.columns = 22, .rows = 12, .blockSizeX = 5, .blockSizeY = 5}, nullptr);
    for (int seed = 0; seed < 200; ++seed) {
        Engine::Random::Seed(seed);
        grid.Init(At(seed * 7.0f));
        for (int i = 0; i < 22; ++i)
            for (int j = 0; j < 12; ++j) {
                const auto& cell = grid.Cell(i, j);
                // Only planned cells carry a position worth checking; the rest are passed over.
                if (cell.state != State::Inactive) continue;
                EXPECT_LT(i, 20) << "columns 20 and 21 are no whole block";
                EXPECT_LT(j, 10) << "rows 10 and 11 are no whole block";
                EXPECT_GE(i % 5, 2);
                EXPECT_GE(j % 5, 2);
                // Exact comparison works because these values are small whole numbers, which a
                // float holds exactly. The z checks below need a tolerance, as 4 / 12 has no exact
                // float.
                EXPECT_EQ(cell.position.x, seed * 7.0f + i * 2.0f);
                EXPECT_EQ(cell.position.y, j * 2.0f);
                // Row j takes the j-th slice of the z band, from maxZ toward minZ.
                const float dz = 4.0f / 12;
                // The band is cut by the number of all rows, 12, leftover rows included. Row 2,
                // for example, lies between 2 - 2/3 = 1.33 and 2 - 1 = 1.
                EXPECT_LE(cell.position.z, 2 - dz * j + 1e-5f);
                EXPECT_GE(cell.position.z, 2 - dz * (j + 1) - 1e-5f);
            }
    }
}

// The rule is about cell rows, not block rows: two neighbouring block columns may both have a stem
// in the same block row as long as the stems stand at different heights. Block columns further
// apart are not compared.
TEST_F(GrassGrid, NeighbouringBlockColumnsNeverShareAStemRow) {
    GrassMatrix grid({.columns = 50, .rows = 18, .blockSizeX = 5, .blockSizeY = 6}, nullptr);
    for (int seed = 0; seed < 200; ++seed) {
        Engine::Random::Seed(seed);
        grid.Init(At(0));
        // Starts at 1 because block column 0 has no neighbour before it. The last pair is columns
        // 40 to 44 against 45 to 49.
        for (int b = 1; b < 10; ++b)
            for (int j = 0; j < 18; ++j) {
                bool before = false;
                for (int i = (b - 1) * 5; i < b * 5; ++i) before |= grid.Cell(i, j).state == State::Inactive;
                bool here = false;
                for (int i = b * 5; i < b * 5 + 5; ++i) here |= grid.Cell(i, j).state == State::Inactive;
                EXPECT_FALSE(before && here) << "seed " << seed << " block column " << b << " row " << j;
            }
    }
}

TEST_F(GrassGrid, TheSamePlanComesFromTheSameSeed) {
    GrassMatrix a({.columns = 30,
                   .rows = 10,
                   .blockSizeX = 5,
                   .blockSizeY = 5,
                   .skip1Distance = 100,
                   .skip2Distance = 300},
                  nullptr);
    // Copied before any Init, so both grids have the same definition and neither carries a plan
    // yet.
    GrassMatrix b = a;
    Engine::Random::Seed(7);
    // At 60 neither skip distance, 100 or 300, is reached, so the empty rows are a matter of
    // chance and the test covers those draws too.
    a.Init(At(60));
    // The first Init used up draws from the shared generator. Without setting the seed again, b
    // would continue the sequence and get another plan.
    Engine::Random::Seed(7);
    b.Init(At(60));
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 10; ++j) {
            // Cells without a stem are compared as well, so a stem present in only one of the
            // grids is caught by its state.
            EXPECT_EQ(a.Cell(i, j).state, b.Cell(i, j).state);
            EXPECT_EQ(a.Cell(i, j).position, b.Cell(i, j).position);
            EXPECT_EQ(a.Cell(i, j).rotation, b.Cell(i, j).rotation);
        }
}

TEST_F(GrassGrid, TheTutorialLaysADiagonalAndForcesItsStems) {
    Data().tutorialMode = true;
    // With a spacing of 2 and a start of 0, (31, 13) gives 15.5 and 6.5, cut down to cell (15, 6).
    // The second stem, at x 95, is beyond both grids and must be left out, not clamped: in column
    // 19, row 4 it would break the diagonal check below, as 19 % 5 = 4 is not block row 0.
    const std::vector<glm::vec3> forced{{31, 13, 0.5f}, {95, 9, 0}};
    GrassMatrix first({.columns = 20, .rows = 15, .blockSizeX = 5, .blockSizeY = 5}, nullptr);
    GrassMatrix second = first;
    GrassMatrix::Layout layout = At(0);
    layout.minRotation = {0, 0, -10};
    // The full turn allowed for y gives the later 175 to 185 check its meaning: a draw over the
    // whole range would land there only about once in 36.
    layout.maxRotation = {0, 360, 10};
    layout.tutorialGrassCoords = forced;
    first.Init(layout);  // x 0 .. 40
    layout.minX = first.xHigh;
    second.Init(layout);  // x 40 .. 80: neither forced stem lies here

    // The forced stem's cell (15, 6) holds its position and rotation; the cells around it that
    // share neither its row nor its column are cleared.
    const auto& stem = first.Cell(15, 6);
    EXPECT_EQ(stem.state, State::Inactive);
    EXPECT_EQ(stem.position, forced[0]);
    EXPECT_EQ(stem.rotation, glm::vec3(0, 180, 0));
    // Four cells to each side of (15, 6). Cells in its own row or column are exempt, so a planned
    // stem may remain there.
    for (int i = 11; i <= 19; ++i)
        for (int j = 2; j <= 10; ++j)
            if (i != 15 && j != 6) {
                EXPECT_EQ(first.Cell(i, j).state, State::NotSet) << i << "," << j;
            }

    for (const GrassMatrix* g : {&first, &second})
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 15; ++j) {
                const auto& cell = g->Cell(i, j);
                // The forced stem has to be skipped here because it does not lie on the diagonal:
                // column 15 has offset 0, but row 6 is in block row 1.
                if (cell.state != State::Inactive || cell.position == forced[0]) continue;
                // Block row 0 uses columns 0, 5, 10 and 15, block row 1 uses 1, 6, 11 and 16, and
                // so on. The tutorial layout thus uses the offsets 0 and 1 that random planning
                // leaves empty.
                EXPECT_EQ(i % 5, j / 5) << "column b * 5 + k for block row k";
                EXPECT_TRUE(j % 5 == 2 || j % 5 == 3);
                EXPECT_GE(cell.rotation.y, 175);
                EXPECT_LE(cell.rotation.y, 185);
            }

    Data().tutorialMode = false;
    // Planning the same grid again must drop the earlier plan. The new layout names no forced
    // stems, so the old one must not survive in its cell.
    first.Init(At(0));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j)
            if (first.Cell(i, j).state != State::NotSet) {
                EXPECT_NE(first.Cell(i, j).position, forced[0]);
            }
}

TEST_F(GrassGrid, AForcedStemOutsideTheGridIsClampedToItsEdgeCell) {
    GrassMatrix grid({.columns = 10, .rows = 5, .blockSizeX = 5, .blockSizeY = 5}, nullptr);
    // Init comes first because the cell of a forced stem is worked out from the start and spacing
    // that the layout gives.
    grid.Init(At(0));
    grid.SetSpecificGrass({-1e9f, 1e9f, 0}, {0, 180, 0});
    EXPECT_EQ(grid.Cell(0, 4).state, State::Inactive);
    // Only the choice of cell is clamped; the stem keeps the position it was given, however far
    // outside.
    EXPECT_EQ(grid.Cell(0, 4).position, glm::vec3(-1e9f, 1e9f, 0));
}

TEST_F(GrassGrid, OneBlockRowWithNoSkipDistancesEndsWithoutStems) {
    // Both empty-row draws are certain here; the second has no other row to take.
    GrassMatrix grid({.columns = 10, .rows = 5, .blockSizeX = 5, .blockSizeY = 5}, nullptr);
    grid.Init(At(0));
    // The answer must be an empty plan, even though the second draw finds no row left to empty.
    EXPECT_EQ(PlannedInColumns(grid, 0, 10), 0);
}

TEST_F(GrassGrid, TheWindowShowsPlannedStemsAndGivesBackThoseItLeaves) {
    DynamicObjectsManager& pool = Pool(kStem, 4);
    GrassMatrix grid({.columns = 10, .rows = 10, .blockSizeX = 5, .blockSizeY = 5}, &pool);
    grid.Init(At(0));
    // (4, 4) falls in cell (2, 2) and (16, 16) in cell (8, 8). Both lie exactly on the ends of the
    // first window, which tests that the ends are included.
    grid.SetSpecificGrass({4, 4, 0}, {0, 90, 0});
    grid.SetSpecificGrass({16, 16, 0}, {0, 180, 0});
    grid.Update(10, 6, 6);  // [4, 16], both ends included
    ASSERT_EQ(pool.ActiveInstances().size(), 2u);
    const auto& left = grid.Cell(2, 2);
    ASSERT_EQ(left.state, State::Active);
    EXPECT_EQ(left.grass.Get()->WorldPosition(), glm::vec3(4, 4, 0));
    // The dot product of two unit quaternions is 1 when they describe the same turn, which allows
    // for rounding where comparing components would not. The rotation passed to SetSpecificGrass
    // is in degrees.
    EXPECT_NEAR(glm::dot(left.grass.Get()->WorldRotation(), glm::quat(glm::radians(glm::vec3(0, 90, 0)))),
                1.0f, 1e-5f);

    grid.Update(11, 6, 6);  // [5, 17]: the stem at 4 leaves
    EXPECT_EQ(grid.Cell(2, 2).state, State::Inactive);
    // A cell that leaves the window must also let go of its copy, because the pool may hand that
    // copy to another cell.
    EXPECT_EQ(grid.Cell(2, 2).grass.Get(), nullptr);
    EXPECT_EQ(pool.ActiveInstances().size(), 1u);
    grid.ReleaseShown();
    EXPECT_EQ(pool.ActiveInstances().size(), 0u);
    EXPECT_EQ(grid.Cell(8, 8).state, State::Inactive) << "given back, still planned";
}

TEST_F(GrassGrid, GetGrassesTakesShownStemsInsideTheHalfOpenZone) {
    DynamicObjectsManager& pool = Pool(kStem, 8);
    // A block taller than the grid: no random stems, only the forced ones.
    GrassMatrix grid({.columns = 30, .rows = 20, .blockSizeX = 3, .blockSizeY = 21}, &pool);
    // With a spacing of 1 the coordinates are the cell numbers, so (16, 12) is column 16, row 12.
    grid.Init(At(0, 1));
    struct Stem {
        glm::vec3 at;
        bool inside;  // 10 < x <= 20 and 4 < y <= 12
    };
    // Each pair shares a row or a column or is 3 cells apart, so forcing one never clears another.
    const std::vector<Stem> stems{{{10, 8, 0}, false}, {{20, 8, 0}, true}, {{16, 4, 0}, false},
                                  {{16, 12, 0}, true}, {{16, 8, 0}, true}, {{22, 8, 0}, false}};
    for (const Stem& s : stems) grid.SetSpecificGrass(s.at, {});
    EXPECT_TRUE(grid.GetGrasses({10, 4, 0}, {20, 12, 0}).empty()) << "planned stems are not shown ones";

    // The arguments are the position, the reach backward and the reach forward, so this window is
    // [0, 30] and shows all six stems. What GetGrasses then leaves out is left out by its zone
    // alone.
    grid.Update(0, 0, 30);
    std::vector<glm::vec3> found;
    for (const auto* cell : grid.GetGrasses({10, 4, 0}, {20, 12, 0})) found.push_back(cell->position);
    // Column by column: (16, 8), (16, 12), then (20, 8).
    EXPECT_EQ(found, (std::vector<glm::vec3>{{16, 8, 0}, {16, 12, 0}, {20, 8, 0}}));
}

class GrassSpawner : public LawnFixture {
protected:
    // The pool is created before the spawner that draws from it. Each grid has 20 / 5 = 4 block
    // columns and 10 / 5 = 2 block rows, so at most 8 random stems, and both grids together need
    // at most 16 of the 20 copies. The far skip distances keep empty block rows rare.
    GrasSpawnerRoutine& Spawner() {
        Pool(kStem, 20);
        return Add<GrasSpawnerRoutine>(*world->CreateChild("GrassSpawner"), [](GrasSpawnerRoutine& s) {
            s.grassTemplate = kStem;
            s.firstGrassCoord = {10, 0};
            s.minGrassSpawnRadius = 2;
            s.maxDeptht = 4;
            s.matrixSizeX = 20;
            s.matrixSizeY = 10;
            s.blockSizeX = 5;
            s.blockSizeY = 5;
            s.checkWindowForward = 30;
            s.checkWindowBackward = 10;
            s.skip1Distance = 100000;
            s.skip2Distance = 100000;
        });
    }
};

TEST_F(GrassSpawner, TheGridsLeapfrogAndTheOneLeftBehindGivesItsStemsBack) {
    GrasSpawnerRoutine& spawner = Spawner();
    EXPECT_EQ(GrasSpawnerRoutine::GetInstance(), &spawner);
    spawner.InitSpawner();
    GrassMatrix* current = spawner.CurrentMatrix();
    GrassMatrix* next = spawner.NextMatrix();
    EXPECT_EQ(current->xLow, 10);
    EXPECT_EQ(current->xHigh, 50);
    EXPECT_EQ(next->xLow, 50);
    EXPECT_EQ(current->yLow, 4);

    // InitialUpdate takes no position, so the target has to stand in place before it is called.
    Target(20);
    spawner.InitialUpdate();
    DynamicObjectsManager* pool = spawner.Pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool->ActiveInstances().empty());

    spawner.Tick(59);  // next ends at 90, not below 59 + 30: no swap
    EXPECT_EQ(spawner.CurrentMatrix(), current);
    spawner.Tick(61);  // 90 < 91
    // Only the roles are exchanged: the old next grid becomes current where it stands, and the old
    // current one is laid again behind its end, from 90 to 130. The pointers taken at the start
    // therefore still name the same two grids.
    EXPECT_EQ(spawner.CurrentMatrix(), next);
    EXPECT_EQ(spawner.NextMatrix(), current);
    EXPECT_EQ(spawner.NextMatrix()->xLow, spawner.CurrentMatrix()->xHigh);
    EXPECT_EQ(spawner.NextMatrix()->xLow, 90);
    // This grid now starts at 90, just inside the window that ends at 91. Its first possible stem
    // is in column 2, at 90 + 2 * 2 = 94, so none of its cells may be shown yet.
    for (int i = 0; i < current->Columns(); ++i)
        for (int j = 0; j < current->Rows(); ++j) EXPECT_NE(current->Cell(i, j).state, State::Active);
    // Every stem out is one a grid shows, inside the window.
    std::size_t shown = 0;
    for (const GrassMatrix* g : {spawner.CurrentMatrix(), spawner.NextMatrix()})
        for (int i = 0; i < g->Columns(); ++i)
            for (int j = 0; j < g->Rows(); ++j)
                if (g->Cell(i, j).state == State::Active) {
                    ++shown;
                    EXPECT_GE(g->Cell(i, j).position.x, 51);
                    EXPECT_LE(g->Cell(i, j).position.x, 91);
                }
    // Equal counts show that no copy was left out in the pool when its grid was laid again.
    EXPECT_EQ(pool->ActiveInstances().size(), shown);
}

TEST_F(GrassSpawner, WorksOnTheHalfSecondTickOnlyWhilePlaying) {
    GrasSpawnerRoutine& spawner = Spawner();
    spawner.InitSpawner();
    GrassMatrix* current = spawner.CurrentMatrix();
    // Far past the swap point, 200 + 30 against an end of 90, so the first working tick must swap.
    // Only play mode and the timer can hold it back.
    Target(200);
    Frames(60);
    EXPECT_EQ(spawner.CurrentMatrix(), current) << "not playing";
    Data().playMode = true;
    // The timer reaches 0.5 s after four frames of 1/8 s, passes it on the fifth, and the work
    // comes on the sixth.
    Frames(5, 0.125f);
    EXPECT_EQ(spawner.CurrentMatrix(), current);
    Frames(1, 0.125f);
    // A tick makes one swap even though the target is far past both grids. A second swap in the
    // same tick would bring the old grid back as current and fail this check.
    EXPECT_NE(spawner.CurrentMatrix(), current);
}

}  // namespace
}  // namespace Wispmarsh
