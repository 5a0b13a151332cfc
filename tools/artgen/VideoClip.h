// VideoClip: an in-engine clip that the game's video player plays - a prefab with its own camera
// ("Video/<name>Scene"), its animation ("Animations/Video/<name>"), a controller that plays the
// animation once ("Animations/Video/<name>Controller"), and the player's entry ("Video/<name>").
#pragma once

#include <filesystem>
#include <string>

#include "tools/artgen/SceneJson.h"

namespace ArtGen {

struct VideoClip {
    Json clip;        // Video/<name>: what the video player plays
    Json scene;       // Video/<name>Scene
    Json animation;   // Animations/Video/<name>
    Json controller;  // Animations/Video/<name>Controller
};

// A clip of `length` seconds with its entry and controller wired, an animation without tracks
// yet, and a scene root that runs the controller and has no children yet.
VideoClip StartVideoClip(const std::string& name, float length);

// The camera a clip films with: fogged like the lawn, looking along +z.
Json ClipCamera(const Json& position, int fieldOfView);

// The hedge behind a clip's stems and the turf and soil under them, `width` across.
void AddBackdrop(Json& children, float width);

// Its four files under the content folder; what: how the log line names it.
void WriteVideoClip(const std::filesystem::path& content, const std::string& name, const VideoClip& clip,
                    const char* what);

}  // namespace ArtGen
