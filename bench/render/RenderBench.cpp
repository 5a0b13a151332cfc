// bench_render: what drawing the game costs on this machine (Mesa's llvmpipe without a GPU).
// It boots the real game offscreen, then times frames that only clear the screen, the main menu,
// and a run in progress, each drawn and finished (glFinish) many times, and prints the draw calls,
// triangles and milliseconds per frame, with each scene's ratio to the clear-only frame.
//
//   bench_render [--size 720x1280] [--frames 120]
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/WindowRenderer.h"
#include "game/Registration.h"
#include "shell/SceneService.h"

namespace {

struct Result {
    std::string what;
    Engine::RenderStats stats{};
    double ms = 0;

    explicit Result(std::string name) : what(std::move(name)) {}
};

// Median of `frames` timings of `draw` followed by glFinish, in milliseconds.
template <class F>
double TimeFrames(int frames, F&& draw) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        draw();
        glFinish();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

void Step(Engine::Application& app, double seconds) {
    const double until = Engine::Time::GameTime() + seconds;
    for (int guard = 0; Engine::Time::GameTime() < until && guard < 100000; ++guard) app.Frame();
}

}  // namespace

int main(int argc, char** argv) {
    int width = 720, height = 1280, frames = 120;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            ++i;
        else if (a == "--frames" && i + 1 < argc)
            frames = std::max(5, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_render [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Engine::Log::SetInfoEnabled(false);
    Wispmarsh::RegisterTypes();
    Engine::AppOptions options;
    options.fast = true;
    options.pressEvery = 0.7f;  // keeps the run's spider swinging
    options.pressX = 0.75f;
    options.pressY = 0.62f;
    Engine::Application app(options);
    if (!Wispmarsh::ConfigureGame(app)) return 1;
    auto& renderer = app.GetScene().System<Engine::WindowRenderer>();
    std::string error;
    if (!renderer.Open(app.GetScene(), "bench", width, height, true, error)) {
        std::fprintf(stderr, "bench_render: no GL: %s\n", error.c_str());
        return 1;
    }
    renderer.GetWindow().SetVSync(0);
    app.OnPlatformEvents([&renderer] { renderer.GetWindow().PumpEvents(); });
    if (!Engine::Content::LoadScene(app.GetScene(), options.scene)) return 1;

    std::vector<Result> results;
    Result clear{"clear only"};
    clear.ms = TimeFrames(frames, [] {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.2f, 0.3f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    });
    results.push_back(clear);

    // Past the loading screen into the main menu.
    Step(app, 8.0);
    Result menu{"main menu"};
    menu.ms = TimeFrames(frames, [&] { renderer.DrawFrame(); });
    menu.stats = renderer.LastStats();
    results.push_back(menu);

    Wispmarsh::SceneService::CallInGameAndStart();
    Step(app, 4.0);
    Result run{"run"};
    run.ms = TimeFrames(frames, [&] {
        app.Frame();  // the world moves on between frames, as in play
        renderer.DrawFrame();
    });
    run.stats = renderer.LastStats();
    // The frame above includes one simulated step; time the drawing alone too.
    Result runDraw{"run (drawing only)"};
    runDraw.ms = TimeFrames(frames, [&] { renderer.DrawFrame(); });
    runDraw.stats = renderer.LastStats();
    results.push_back(run);
    results.push_back(runDraw);

    std::printf("bench_render: %dx%d, median of %d frames, %s\n", width, height, frames,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("%-20s %10s %10s %10s %12s\n", "frame", "draws", "triangles", "ms", "x clear");
    for (const Result& r : results)
        std::printf("%-20s %10llu %10llu %10.2f %12.1f\n", r.what.c_str(),
                    static_cast<unsigned long long>(r.stats.drawCalls),
                    static_cast<unsigned long long>(r.stats.triangles), r.ms,
                    r.ms / std::max(clear.ms, 1e-6));
    app.GetScene().Clear();
    return 0;
}
