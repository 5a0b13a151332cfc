// ClipPlayback: the windowed video backend. A "video" is an in-engine clip described by a content
// file (the VideoPlayer's clip path, e.g. "Video/Tutorial" -> Video/Tutorial.json):
//
//   {"scene": "Video/TutorialScene", "length": 8}      an animated prefab with its own camera
//   {"frames": ["Video/Intro/001", ...], "fps": 12}    an image sequence (PNG paths)
//
// Playback runs on the real clock (the prefab's animators advance by real time, so a paused game
// still plays its video). WindowRenderer draws what is playing inside the VideoPlayer's interface
// rectangle, or over the whole screen when the player has none. A clip that cannot be loaded
// shows nothing and still ends after its length, like the null backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/platform/VideoPlayer.h"

namespace Engine {

class ClipPlayback final : public VideoPlayback {
public:
    ClipPlayback();
    ~ClipPlayback() override;

    void Play(const std::string& clip, double lengthSeconds) override;
    void Stop() override;
    bool IsPlaying() const override { return _playing; }
    double Position() const override { return _position; }
    bool Advance(double realSeconds) override;

    // The animated scene being shown, or nullptr.
    Scene* ClipScene() const { return _scene.get(); }
    // The picture of the current frame of an image sequence, or empty.
    const std::string& CurrentFrame() const;

private:
    std::unique_ptr<Scene> _scene;
    std::vector<std::string> _frames;
    double _fps = 12;
    double _length = 0;
    double _position = 0;
    bool _playing = false;
};

}  // namespace Engine
