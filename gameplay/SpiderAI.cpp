/*
 * Compares the position passed in with the one stored by the last Update to tell falling from
 * rising, then looks for a stem ahead or measures the web's lean. Both checks must run before
 * Update within a frame, because afterwards the two positions are equal and both answer false.
 * Init clears the saved flag, so they also answer false until the first Update.
 */
#include "gameplay/SpiderAI.h"

#include <cmath>
#include <vector>

#include "gameplay/GrasSpawnerRoutine.h"
#include "gameplay/GrassMatrix.h"

namespace Wispmarsh {

void SpiderAI::Init() {
    _positionSaved = false;
    _grassSpawner = GrasSpawnerRoutine::GetInstance();
}

void SpiderAI::Update(const glm::vec3& spiderPosition) {
    _lastPosition = spiderPosition;
    _positionSaved = true;
}

bool SpiderAI::CheckCatchAction(const glm::vec3& spiderPosition, glm::vec3& stemPosition) {
    stemPosition = spiderPosition;
    if (!_positionSaved || !(spiderPosition.y < _lastPosition.y)) return false;
    // The spawner may have been replaced since Init (a reloaded game tree).
    if (GrasSpawnerRoutine::GetInstance() != _grassSpawner) _grassSpawner = GrasSpawnerRoutine::GetInstance();
    if (!_grassSpawner) return false;
    GrassMatrix* current = _grassSpawner->CurrentMatrix();
    // At or beyond the current matrix's xHigh, or without a current matrix, the search uses the
    // next one.
    GrassMatrix* grid = current && spiderPosition.x < current->xHigh ? current : _grassSpawner->NextMatrix();
    if (!grid) return false;

    const std::vector<const GrassMatrix::GrassMatrixCell*> stems =
        grid->GetGrasses(spiderPosition + kZoneLow, spiderPosition + kZoneHigh);
    const GrassMatrix::GrassMatrixCell* best = nullptr;
    for (const auto* cell : stems)
        if (!best || cell->position.x > best->position.x) best = cell;
    if (!best) return false;
    stemPosition = best->position;
    return true;
}

float SpiderAI::WebAngleFromVertical(const glm::vec3& spiderPosition, const glm::vec3& connectionPoint) {
    const glm::vec2 web(spiderPosition.x - connectionPoint.x, spiderPosition.y - connectionPoint.y);
    // Sharing the web's own y keeps the angle between 0 and 90 degrees, whether the web points up
    // or down. A web of (3, -4) gives 16 / (5 * 4) = 0.8, about 36.9 degrees.
    const glm::vec2 vertical(0.0f, web.y);
    const float lengths = glm::length(web) * glm::length(vertical);
    if (lengths <= 0.0f) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    const float cosine = glm::clamp(glm::dot(web, vertical) / lengths, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

bool SpiderAI::CheckReleaseAction(const glm::vec3& spiderPosition, const glm::vec3& connectionPoint) {
    if (!_positionSaved || !(spiderPosition.y > _lastPosition.y)) return false;
    return WebAngleFromVertical(spiderPosition, connectionPoint) > kReleaseAngleDegrees;
}

}  // namespace Wispmarsh
