// wispmarsh-preview: renders one prefab (or scene file) to a PNG without a display, for looking at
// art while making it. Without a camera in the prefab it adds one looking at the origin.
//
//   wispmarsh-preview Art/Spiders/Vanilla out.png --size 512x512 --camera 0,0.5,-6 --fov 30
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/WindowRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneTypes.h"
#include "engine/ui/UiTypes.h"

namespace {

// True only when all three numbers were read. A short value such as "1,2" still overwrites x and y
// before returning false, so v is not to be used after a failure.
bool ParseVec3(const char* s, glm::vec3& v) {
    return std::sscanf(s, "%f,%f,%f", &v.x, &v.y, &v.z) == 3;
}

}  // namespace

// Returns 2 for a bad command line, 1 when loading, opening the renderer or saving fails, and 0
// once the image is written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: wispmarsh-preview PREFAB OUT.png [--size WxH] [--camera x,y,z] [--look x,y,z] "
                     "[--fov deg]\n"
                     "                         [--time seconds] [--scene] [--content DIR]\n");
        return 2;
    }
    std::string prefab = argv[1], out = argv[2];
    int width = 512, height = 512;
    glm::vec3 eye(0, 0.5f, -6), look(0, 0.3f, 0);
    float fov = 30, time = 0;
    bool asScene = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        // Parsing is part of the condition, so a malformed value falls through to the last branch:
        // "--size 512" yields one number instead of two and ends as an unknown option. The index
        // moves past the value only after a successful parse.
        if (a == "--size" && std::sscanf(next, "%dx%d", &width, &height) == 2)
            ++i;
        else if (a == "--camera" && ParseVec3(next, eye))
            ++i;
        else if (a == "--look" && ParseVec3(next, look))
            ++i;
        else if (a == "--fov")
            fov = std::strtof(argv[++i], nullptr);
        else if (a == "--time")
            time = std::strtof(argv[++i], nullptr);
        else if (a == "--content")
            Engine::Content::SetRoot(argv[++i]);
        else if (a == "--scene")
            asScene = true;
        else {
            std::fprintf(stderr, "wispmarsh-preview: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // The final 0 keeps a driver already set in the environment. SDL reads the variable when its
    // video starts, so it has to be set before that.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Engine::RegisterUiTypes();
    Engine::RegisterAnimationTypes();
    Engine::RegisterSceneTypes();
    Engine::Scene scene;
    Engine::Scene::SetCurrent(&scene);
    if (asScene) {
        if (!Engine::Content::LoadScene(scene, prefab)) return 1;
    } else {
        auto templ = Engine::Content::LoadPrefab(prefab);
        if (!templ) return 1;
        scene.Instantiate(*templ);
    }
    // Asked only after the content is in the scene, so a camera found there wins and --camera,
    // --look and --fov then change nothing.
    if (!Engine::Camera::Main()) {
        Engine::Node& cam = scene.CreateRoot("PreviewCamera");
        cam.SetLocalPosition(eye);
        // Points from the eye to the target: the defaults give (0, -0.2, 6), about (0, -0.03, 1)
        // once normalized, which is along +z and slightly down. The left-handed look-at below
        // takes +z as forward.
        glm::vec3 f = glm::normalize(look - eye);
        cam.SetLocalRotation(glm::quatLookAtLH(f, glm::vec3(0, 1, 0)));
        auto* c = cam.AddComponent<Engine::Camera>();
        c->fieldOfView = fov;
        c->nearClipPlane = 0.1f;
        c->farClipPlane = 500;
    }
    auto& renderer = scene.System<Engine::WindowRenderer>();
    std::string error;
    if (!renderer.Open(scene, "preview", width, height, true, error)) {
        std::fprintf(stderr, "wispmarsh-preview: %s\n", error.c_str());
        return 1;
    }
    // Run frames up to the asked time so animations and sway are where they would be.
    const int frames = std::max(1, static_cast<int>(time * 60));
    // Steps are a fixed 1/60 s however long a frame really takes. "--time 0.5" runs 30 frames, and
    // the default 0 still runs one, so a frame has been run before the screenshot.
    for (int i = 0; i < frames; ++i) scene.RunFrame(1.0f / 60.0f);
    if (!renderer.SaveScreenshot(out, error)) {
        std::fprintf(stderr, "wispmarsh-preview: %s\n", error.c_str());
        return 1;
    }
    // Reached only after a successful save, so this line on stdout means the image was written.
    std::printf("%s: %s\n", out.c_str(), renderer.LastStats().Describe().c_str());
    scene.Clear();
    return 0;
}
