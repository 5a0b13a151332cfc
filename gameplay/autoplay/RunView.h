// RunView: what a player sees of a live run, and nothing more - the spider, the web and what it
// holds, the energy bar, the mower, and the stems and flies that are on the screen this frame.
// The autoplay decides from this alone, so it plays fair: no pool internals, no random draws.
//
//   RunView view;                      // kept: its lists reuse their memory from frame to frame
//   if (view.Look(*controller)) bot.Decide(view);
//
// Positions are world units; OnScreen/ToScreen use the run camera as drawn this frame.
#pragma once

#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "engine/core/Handle.h"

namespace Engine {
class Camera;
}

namespace Wispmarsh {

class FlySpawnerRoutine;
class InGameController;

struct RunView {
    double time = 0;  // game clock
    float frameTime = 0;
    glm::vec3 spider{0.0f};
    bool webHoldsStem = false;  // the web is fast to a stem (or on its way to one)
    bool webShooting = false;
    bool pullingFly = false;
    glm::vec3 anchor{0.0f};  // the stem the web holds, when webHoldsStem
    float energy = 0;
    float maximumEnergy = 0;
    float mowerX = 0;
    float pressInterval = 0.5f;  // the shortest time between two presses the game takes
    std::vector<glm::vec3> stems;
    std::vector<glm::vec3> flies;

    // Fills the view from the running game; false when there is no live run to look at.
    bool Look(InGameController& controller);

    bool OnScreen(const glm::vec3& world) const;
    // The screen point (pixels, origin bottom-left) that shows a world point.
    glm::vec2 ToScreen(const glm::vec3& world) const;

private:
    Engine::Camera* _camera = nullptr;
    glm::vec2 _screen{0.0f};
    Engine::Handle<FlySpawnerRoutine> _flySpawner;
};

}  // namespace Wispmarsh
