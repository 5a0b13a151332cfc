// GrassMatrix: one grid of the lawn's swing stems - plans where stems stand and shows, from a
// pool, only those inside a window around the spider.
//
// The grid has columns x rows square cells of size `_radius`; cell (i, j) lies at
// x = i * radius + xLow, y = j * radius + yLow. Planning (Init) lays one stem per block of
// `_blockSizeX` x `_blockSizeY` cells, leaves one or two block rows of each block column empty
// more often the farther the grid starts (the skip distances), and keeps stems of neighbouring
// blocks apart. Every draw goes through Engine::Random in a fixed order, so a seed replays a lawn.
//
//   GrassMatrix grid({.columns = 22, .rows = 10, .blockSizeX = 5, .blockSizeY = 5,
//                     .skip1Distance = 600, .skip2Distance = 2000}, pool);
//   grid.Init(layout);                         // layout.minX is where the grid starts
//   grid.Update(spiderX, backward, forward);   // every tick: stems in the window shown
//
// A cell is NotSet (no stem), Inactive (planned, nothing shown) or Active (a pooled stem shown).
// Planning drops the cells' objects without returning them: the pools are reset at run start, and
// a grid recycled ahead gives its stems back first (ReleaseShown). Main thread only.
#pragma once

#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"

namespace Wispmarsh {

class DynamicObjectsManager;

class GrassMatrix {
public:
    enum class State {
        NotSet = 0,
        Inactive = 1,
        Active = 2,
    };

    struct GrassMatrixCell {
        State state = State::NotSet;
        glm::vec3 position{0.0f};  // world
        glm::vec3 rotation{0.0f};  // Euler degrees
        Engine::Handle<Engine::Node> grass;
    };

    // The grid's shape; sizes below the workable minimum are raised to it (see the .cpp).
    struct Definition {
        int columns = 1;
        int rows = 1;
        int blockSizeX = 3;
        int blockSizeY = 3;
        int skip1Distance = 0;
        int skip2Distance = 0;
    };

    // Where and how a fresh layout is planned.
    struct Layout {
        float minX = 0;
        float minY = 0;
        float minZ = 0;
        float maxZ = 0;
        glm::vec3 minRotation{0.0f};  // Euler degrees, per axis
        glm::vec3 maxRotation{0.0f};
        float radius = 1;
        std::span<const glm::vec3> tutorialGrassCoords;  // forced in tutorial mode
    };

    // Upper bounds on the grid's size, as the sizes come from content files.
    static constexpr int kMaxColumns = 4096;
    static constexpr int kMaxRows = 256;

    GrassMatrix(const Definition& definition, DynamicObjectsManager* dynamicObjectsManager);

    // Plans a fresh layout starting at x = layout.minX (tutorial mode from the run record).
    void Init(const Layout& layout);
    // Plans one stem in cell (x, y); a cell outside the grid is ignored.
    void SetCoordinates(int x, int y, const Layout& layout);
    // Forces a stem at a given position and clears the planned stems around it.
    void SetSpecificGrass(const glm::vec3& position, const glm::vec3& rotation);
    // Shows the planned stems within [xPosition - leftWindow, xPosition + rightWindow] and gives
    // back those outside it.
    void Update(float xPosition, float leftWindow, float rightWindow);
    // Gives every shown stem back to the pool (the cells stay planned).
    void ReleaseShown();
    // The shown cells with checkPosition.x < x <= zone.x and checkPosition.y < y <= zone.y, in
    // index order (column by column); out is cleared first.
    void GetGrasses(const glm::vec3& checkPosition, const glm::vec3& zone,
                    std::vector<const GrassMatrixCell*>& out) const;
    std::vector<const GrassMatrixCell*> GetGrasses(const glm::vec3& checkPosition,
                                                   const glm::vec3& zone) const;

    const GrassMatrixCell& Cell(int x, int y) const { return _cells[Index(x, y)]; }
    int Columns() const { return _columns; }
    int Rows() const { return _rows; }
    int BlockSizeX() const { return _blockSizeX; }
    int BlockSizeY() const { return _blockSizeY; }
    float Radius() const { return _radius; }
    void SetPool(DynamicObjectsManager* pool) { _dynamicObjectsManager = pool; }

    float xLow = 0;
    float xHigh = 0;
    float yLow = 0;
    float yHigh = 0;

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(_rows) + static_cast<std::size_t>(y);
    }
    GrassMatrixCell& At(int x, int y) { return _cells[Index(x, y)]; }
    // Percent chance that a block row stays full: 100 at x = 0, falling to 0 at the skip distance.
    int Threshold(int skipDistance) const;
    bool RowPlannedInColumns(int firstColumn, int endColumn, int row) const;
    void Hide(GrassMatrixCell& cell);

    DynamicObjectsManager* _dynamicObjectsManager = nullptr;
    float _radius = 1;
    int _columns = 1;
    int _rows = 1;
    std::vector<GrassMatrixCell> _cells;  // column-major: [column * rows + row]
    int _blockSizeX = 3;
    int _blockSizeY = 3;
    int _skip1Distance = 0;
    int _skip2Distance = 0;
};

}  // namespace Wispmarsh
