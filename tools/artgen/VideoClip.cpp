/*
 * Assembles the JSON documents of a video clip and saves them. StartVideoClip links them by
 * content path, callers then add children and tracks, using ClipCamera and AddBackdrop for the
 * common scenery, and WriteVideoClip stores each document where those links point. The same name
 * must therefore be given at the start and at the writing.
 */
#include "tools/artgen/VideoClip.h"

#include <cstdio>
#include <fstream>

namespace ArtGen {

VideoClip StartVideoClip(const std::string& name, float length) {
    VideoClip c;
    // Paths are relative to the content folder and carry no extension: "Tutorial" refers to
    // Video/TutorialScene, which is saved as TutorialScene.json.
    c.clip = {{"scene", "Video/" + name + "Scene"}, {"length", length}};
    c.animation = {{"length", length}, {"loop", false}, {"tracks", Json::array()}, {"events", Json::array()}};
    // The entry must match a state's name, here the single "Play" state.
    c.controller = {{"parameters", Json::array()},
                    {"entry", "Play"},
                    {"states", Json::array({{{"name", "Play"}, {"clip", "Animations/Video/" + name}}})}};
    c.scene = Group(name + "Scene", Json::array());
    c.scene["components"] =
        Json::array({{{"type", "Animator"}, {"controller", "Animations/Video/" + name + "Controller"}}});
    return c;
}

// Fog is complete at 110, short of the far plane at 120, so distant things fade out before they
// are clipped.
Json ClipCamera(const Json& position, int fieldOfView) {
    return {{"name", "Camera"},
            {"position", position},
            {"components", Json::array({{{"type", "Camera"},
                                         {"fieldOfView", fieldOfView},
                                         {"nearClipPlane", 1},
                                         {"farClipPlane", 120},
                                         {"fogStart", 40},
                                         {"fogEnd", 110}}})}};
}

void AddBackdrop(Json& children, float width) {
    children.push_back(Node("Hedge", Vec(0, 2, 18), Vec(width, 9, 4),
                            Json::array({Mesh("RoundedBox", Color(0.30f, 0.50f, 0.32f))})));
    children.push_back(Node("Turf", Vec(0, -0.6f, 2), Vec(width, 1.2f, 14),
                            Json::array({Mesh("Box", Color(0.33f, 0.56f, 0.23f))})));
    children.push_back(Node("Soil", Vec(0, -4, 2), Vec(width, 5.6f, 14),
                            Json::array({Mesh("Box", Color(0.40f, 0.28f, 0.17f))})));
}

void WriteVideoClip(const std::filesystem::path& content, const std::string& name, const VideoClip& clip,
                    const char* what) {
    const std::filesystem::path video = content / "Video", animations = content / "Animations" / "Video";
    // Output streams don't create folders, so both must exist before the files are opened;
    // existing folders are left as they are, while existing files are overwritten.
    std::filesystem::create_directories(video);
    std::filesystem::create_directories(animations);
    std::ofstream(video / (name + ".json")) << clip.clip.dump(1) << "\n";
    std::ofstream(video / (name + "Scene.json")) << clip.scene.dump(1) << "\n";
    std::ofstream(animations / (name + ".json")) << clip.animation.dump(1) << "\n";
    std::ofstream(animations / (name + "Controller.json")) << clip.controller.dump(1) << "\n";
    std::printf("wispmarsh-artgen: %s in %s\n", what, video.c_str());
}

}  // namespace ArtGen
