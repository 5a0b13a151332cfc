// RenderStats: what one frame cost the GPU side - draw calls, triangles and instances - counted by
// the renderers as they issue their calls. WindowRenderer resets it at the start of each frame.
#pragma once

#include <cstdint>
#include <string>

namespace Engine {

struct RenderStats {
    std::uint64_t drawCalls = 0;
    std::uint64_t triangles = 0;
    std::uint64_t instances = 0;  // objects drawn, counting each instance of a batch

    void Reset() { *this = {}; }
    void CountDraw(std::uint64_t trianglesPerInstance, std::uint64_t instanceCount) {
        ++drawCalls;
        triangles += trianglesPerInstance * instanceCount;
        instances += instanceCount;
    }
    std::string Describe() const {
        return std::to_string(drawCalls) + " draw calls, " + std::to_string(triangles) + " triangles, " +
               std::to_string(instances) + " objects";
    }
};

}  // namespace Engine
