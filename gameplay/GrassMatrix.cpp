/*
 * Plans a grid of grass stems at random and swaps pooled nodes in and out as a window moves along
 * x. Init wipes the cells and plans one stem per block, apart from the block rows it leaves empty;
 * in tutorial mode it then forces given stems and clears cells around them. Update turns planned
 * cells into shown ones and back, taking nodes from the pool and returning them through Hide. A
 * cell's state tells whether its position, rotation and handle count.
 */
#include "gameplay/GrassMatrix.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Random.h"
#include "gameplay/DynamicObjectsManager.h"
#include "shell/GameService.h"

namespace Wispmarsh {

namespace {

// Random offsets inside a block start at 2, so a block needs at least 3 cells per side; the
// tutorial's diagonal and its rows 2..3 fit blocks of 4.
constexpr int kMinBlockSize = 3;

// A bad size is corrected with a warning: a blockSizeY of 2 becomes 3. Init divides by the block
// sizes, so they must not be 0.
int Bounded(int value, int low, int high, const char* what) {
    if (value >= low && value <= high) return value;
    const int fixed = std::clamp(value, low, high);
    Engine::Log::Warning(std::string("GrassMatrix: ") + what + " " + std::to_string(value) +
                         " is out of range, using " + std::to_string(fixed));
    return fixed;
}

}  // namespace

// Clamping comes before the allocation and caps it at 4096 * 256 = 1,048,576 cells. The pool is
// not owned and may be null.
GrassMatrix::GrassMatrix(const Definition& definition, DynamicObjectsManager* dynamicObjectsManager)
    : _dynamicObjectsManager(dynamicObjectsManager),
      _columns(Bounded(definition.columns, 1, kMaxColumns, "columns")),
      _rows(Bounded(definition.rows, 1, kMaxRows, "rows")),
      _blockSizeX(Bounded(definition.blockSizeX, kMinBlockSize, kMaxColumns, "blockSizeX")),
      _blockSizeY(Bounded(definition.blockSizeY, kMinBlockSize, kMaxRows, "blockSizeY")),
      _skip1Distance(definition.skip1Distance),
      _skip2Distance(definition.skip2Distance) {
    _cells.resize(static_cast<std::size_t>(_columns) * static_cast<std::size_t>(_rows));
}

// Init empties a block row when a draw from 0 to 99 is not below this value. With a skip distance
// of 600 and xLow at 150 it is (600 - 150) / 600 * 100 = 75, so draws of 75 to 99 empty a row. A
// skip distance of 0 or less gives 0 without dividing.
int GrassMatrix::Threshold(int skipDistance) const {
    if (skipDistance <= 0 || xLow >= static_cast<float>(skipDistance)) return 0;
    const float skip = static_cast<float>(skipDistance);
    // Clamped before the cast: a grid far left of 0 must not overflow the integer.
    return static_cast<int>(std::min((skip - xLow) / skip * 100.0f, 1000.0f));
}

bool GrassMatrix::RowPlannedInColumns(int firstColumn, int endColumn, int row) const {
    for (int i = firstColumn; i < endColumn; ++i)
        if (Cell(i, row).state == State::Inactive) return true;
    return false;
}

void GrassMatrix::Init(const Layout& layout) {
    const bool tutorial = GameService::GameDataModel()->tutorialMode;

    _radius = layout.radius;
    xLow = layout.minX;
    xHigh = layout.minX + static_cast<float>(_columns) * layout.radius;
    yLow = layout.minY;
    yHigh = layout.minY + static_cast<float>(_rows) * layout.radius;

    for (GrassMatrixCell& cell : _cells) {
        cell.grass = nullptr;
        cell.state = State::NotSet;
    }

    // Whole blocks only: 22 columns in blocks of 5 give 4 blocks, and outside the tutorial columns
    // 20 and 21 stay empty.
    const int blocksX = _columns / _blockSizeX;
    const int blocksY = _rows / _blockSizeY;
    Layout stem = layout;
    if (tutorial) {
        stem.minRotation.y = 175;
        stem.maxRotation.y = 185;
    }
    for (int b = 0; b < blocksX && blocksY > 0; ++b) {
        const int r1 = Engine::Random::Range(0, 99);
        const int t1 = Threshold(_skip1Distance);
        const int s1 = r1 >= t1 ? Engine::Random::Range(0, blocksY - 1) : -1;

        const int r2 = Engine::Random::Range(0, 99);
        const int t2 = Threshold(_skip2Distance);
        int s2 = -1;
        // With a single block row that is already empty there is no second one to draw.
        if (r2 >= t2 && (blocksY > 1 || s1 < 0)) {
            // This ends because either a second block row exists or s1 is -1 and the first draw
            // fits.
            do {
                s2 = Engine::Random::Range(0, blocksY - 1);
            } while (s2 == s1);
        }

        for (int k = 0; k < blocksY; ++k) {
            if (k == s1 || k == s2) continue;
            // Outside the tutorial, offsets 0 and 1 stay free: in blocks of 5, a stem in column 4
            // and the next block's in column 7 are still 3 apart.
            const int i =
                tutorial ? b * _blockSizeX + k : b * _blockSizeX + Engine::Random::Range(2, _blockSizeX - 1);
            const int j = k * _blockSizeY + (tutorial ? Engine::Random::Range(2, 3)
                                                      : Engine::Random::Range(2, _blockSizeY - 1));
            // A stem level with one in the previous block column moves within its own block: with
            // 5 rows, offset 2 becomes 3 or 4. The row is checked against the grid first because
            // the look-up has no bounds check.
            int row = j;
            // Blocks of 3 rows have one free offset only: there is no other row to move to.
            if (b > 0 && _blockSizeY > kMinBlockSize && j < _rows &&
                RowPlannedInColumns((b - 1) * _blockSizeX, b * _blockSizeX, j)) {
                do {
                    row = k * _blockSizeY + Engine::Random::Range(2, _blockSizeY - 1);
                } while (row == j);
            }
            SetCoordinates(i, row, stem);
        }
    }

    if (tutorial)
        for (const glm::vec3& entry : layout.tutorialGrassCoords)
            if (entry.x >= xLow && entry.x <= xHigh) SetSpecificGrass(entry, glm::vec3(0.0f, 180.0f, 0.0f));
}

void GrassMatrix::SetCoordinates(int x, int y, const Layout& layout) {
    // The tutorial's diagonal can leave the grid when there are more block rows than a block has columns.
    if (x < 0 || x >= _columns || y < 0 || y >= _rows) return;
    GrassMatrixCell& cell = At(x, y);
    cell.state = State::Inactive;
    // Higher rows lie deeper: row y takes the y-th slice of the z band, counted from maxZ.
    const float dz = (layout.maxZ - layout.minZ) / static_cast<float>(_rows);
    // With z from 0 to 10 and 5 rows, dz is 2: row 0 draws between 10 and 8, row 4 between 2 and
    // 0.
    const float z = Engine::Random::Range(layout.maxZ - dz * static_cast<float>(y),
                                          layout.maxZ - dz * static_cast<float>(y + 1));
    cell.position = glm::vec3(static_cast<float>(x) * layout.radius + layout.minX,
                              static_cast<float>(y) * layout.radius + layout.minY, z);
    // Separate statements fix the order of the draws; as arguments of one call they could run in
    // another order and change what a seed gives.
    const float rx = Engine::Random::Range(layout.minRotation.x, layout.maxRotation.x);
    const float ry = Engine::Random::Range(layout.minRotation.y, layout.maxRotation.y);
    const float rz = Engine::Random::Range(layout.minRotation.z, layout.maxRotation.z);
    cell.rotation = glm::vec3(rx, ry, rz);
}

void GrassMatrix::SetSpecificGrass(const glm::vec3& position, const glm::vec3& rotation) {
    // An offset of 7.5 with radius 2 gives 3.75, so index 3. A position outside the grid falls
    // into the nearest edge cell.
    auto cellIndex = [](float offset, float radius, int size) {
        const float raw = radius > 0 ? offset / radius : 0.0f;
        // Clamped as a float first: the integer part of a far-off position must fit an int.
        const float clamped = std::clamp(raw, 0.0f, static_cast<float>(size - 1));
        return static_cast<int>(clamped);
    };
    const int a = cellIndex(position.x - xLow, _radius, _columns);
    const int b = cellIndex(position.y - yLow, _radius, _rows);
    GrassMatrixCell& forced = At(a, b);
    forced.position = position;
    forced.rotation = rotation;
    forced.state = State::Inactive;

    // Both ranges use the x block size.
    const int iLow = std::max(0, a - _blockSizeX + 1), iHigh = std::min(_columns - 1, a + _blockSizeX - 1);
    const int jLow = std::max(0, b - _blockSizeX + 1), jHigh = std::min(_rows - 1, b + _blockSizeX - 1);
    // The forced stem's own column and row are spared. With a block size of 5 and the stem at (10,
    // 4) in a 22 x 10 grid, this clears columns 6 to 14 and rows 0 to 8 except column 10 and row
    // 4.
    for (int i = iLow; i <= iHigh; ++i) {
        if (i == a) continue;
        for (int j = jLow; j <= jHigh; ++j)
            if (j != b) At(i, j).state = State::NotSet;
    }
}

// The cell goes back to planned, so Update can show it again. If the node is already gone, just
// the cell is reset.
void GrassMatrix::Hide(GrassMatrixCell& cell) {
    cell.state = State::Inactive;
    if (Engine::Node* grass = cell.grass.Get()) {
        if (_dynamicObjectsManager)
            _dynamicObjectsManager->ReleaseToPool(*grass);
        else
            DynamicObjectsManager::Release(*grass);
    }
    cell.grass = nullptr;
}

// Both edges count as inside: at x 100 with 20 behind and 50 ahead, stems from 80 to 150 are
// shown.
void GrassMatrix::Update(float xPosition, float leftWindow, float rightWindow) {
    const float low = xPosition - leftWindow;
    const float high = xPosition + rightWindow;
    for (GrassMatrixCell& cell : _cells) {
        const float x = cell.position.x;
        if (cell.state == State::Inactive && x >= low && x <= high) {
            Engine::Node* grass = _dynamicObjectsManager ? _dynamicObjectsManager->GetFormPool() : nullptr;
            if (!grass) continue;  // no pool: the stem stays planned
            grass->SetWorldPosition(cell.position);
            grass->SetWorldRotation(glm::quat(glm::radians(cell.rotation)));
            cell.grass = grass->GetHandle();
            cell.state = State::Active;
        } else if (cell.state == State::Active && (x < low || x > high)) {
            Hide(cell);
        }
    }
}

// Unless Init replans the grid, the next Update shows the cells inside its window again.
void GrassMatrix::ReleaseShown() {
    for (GrassMatrixCell& cell : _cells)
        if (cell.state == State::Active) Hide(cell);
}

// The z values are ignored. The pointers lead into the grid, so a later Update or Init changes
// what they show.
void GrassMatrix::GetGrasses(const glm::vec3& checkPosition, const glm::vec3& zone,
                             std::vector<const GrassMatrixCell*>& out) const {
    out.clear();
    for (const GrassMatrixCell& cell : _cells) {
        if (cell.state != State::Active) continue;
        const glm::vec3& p = cell.position;
        if (checkPosition.x < p.x && p.x <= zone.x && checkPosition.y < p.y && p.y <= zone.y)
            out.push_back(&cell);
    }
}

std::vector<const GrassMatrix::GrassMatrixCell*> GrassMatrix::GetGrasses(const glm::vec3& checkPosition,
                                                                         const glm::vec3& zone) const {
    std::vector<const GrassMatrixCell*> out;
    GetGrasses(checkPosition, zone, out);
    return out;
}

}  // namespace Wispmarsh
