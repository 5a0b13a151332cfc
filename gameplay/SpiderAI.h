// SpiderAI: spots the moments of the guided tutorial - when to catch a stem and when to let go -
// from the spider's movement between frames.
//
//   SpiderAI::Init();                                   // tutorial run start
//   glm::vec3 stem;
//   if (SpiderAI::CheckCatchAction(spider, stem)) ...   // falling, a stem ahead in the catch zone
//   if (SpiderAI::CheckReleaseAction(spider, webEnd)) ...  // rising, web over 55 degrees from vertical
//   SpiderAI::Update(spider);                           // then, every frame: remember the position
//
// The catch zone is (4, 2) to (12, 5) from the spider: x in (spider x + 4, spider x + 12] and y in
// (spider y + 2, spider y + 5]. Static state, main thread only.
#pragma once

#include <glm/glm.hpp>

namespace Wispmarsh {

class GrasSpawnerRoutine;

class SpiderAI {
public:
    static constexpr glm::vec3 kZoneLow{4.0f, 2.0f, 0.0f};
    static constexpr glm::vec3 kZoneHigh{12.0f, 5.0f, 0.0f};
    static constexpr float kReleaseAngleDegrees = 55.0f;

    // Forgets the last position and takes the current grass spawner.
    static void Init();
    static void Update(const glm::vec3& spiderPosition);

    // While the spider falls: the shown stem of the catch zone farthest ahead (the first on ties)
    // in stemPosition, which is the spider's position when none is found.
    static bool CheckCatchAction(const glm::vec3& spiderPosition, glm::vec3& stemPosition);
    // While the spider rises: the web from the spider to connectionPoint leans more than 55 degrees
    // away from the vertical.
    static bool CheckReleaseAction(const glm::vec3& spiderPosition, const glm::vec3& connectionPoint);

    // The angle in degrees between the web (spider minus point, in x and y) and the vertical;
    // 0 when the web or its vertical part has no length.
    static float WebAngleFromVertical(const glm::vec3& spiderPosition, const glm::vec3& connectionPoint);

    static bool PositionSaved() { return _positionSaved; }

private:
    static inline GrasSpawnerRoutine* _grassSpawner = nullptr;
    static inline glm::vec3 _lastPosition{0.0f};
    static inline bool _positionSaved = false;
};

}  // namespace Wispmarsh
