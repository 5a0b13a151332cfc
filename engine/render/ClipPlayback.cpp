/*
 * Plays a clip described by a JSON content file, either as an animated scene or as a sequence of
 * pictures. Play loads the content and sets the length, Advance moves the clock and the scene's
 * animators together, and CurrentFrame derives the picture from the position. The scene and frames
 * stay available after the clip ends, until Stop or the next Play drops them.
 */
#include "engine/render/ClipPlayback.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationSystem.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"

namespace Engine {

ClipPlayback::ClipPlayback() = default;

ClipPlayback::~ClipPlayback() {
    Stop();
}

void ClipPlayback::Play(const std::string& clip, double lengthSeconds) {
    // Clears the previous scene and frames first; without this, new frames would be appended to
    // the old list.
    Stop();
    _length = std::max(0.0, lengthSeconds);
    _position = 0;
    _playing = true;
    if (clip.empty() || !Content::Exists(clip)) {
        Log::Warning("Video clip \"" + clip + "\" not found; it plays as a blank of " +
                     std::to_string(_length) + " s");
        // _playing is already true, so the blank clip still runs for the caller's length and
        // reports its end.
        return;
    }
    try {
        Json j = Content::ReadJson(clip);
        if (j.contains("length") && j["length"].is_number())
            _length = std::clamp(j["length"].get<double>(), 0.0, 3600.0);
        if (j.contains("scene") && j["scene"].is_string()) {
            auto templ = Content::LoadPrefab(j["scene"].get<std::string>());
            if (templ) {
                // The clip lives in a scene of its own, so its camera and objects never mix with the game's.
                _scene = std::make_unique<Scene>();
                _scene->Instantiate(*templ);
            }
        }
        if (j.contains("frames") && j["frames"].is_array()) {
            for (const auto& f : j["frames"])
                if (f.is_string() && _frames.size() < 10000) _frames.push_back(f.get<std::string>());
            if (j.contains("fps") && j["fps"].is_number())
                _fps = std::clamp(j["fps"].get<double>(), 1.0, 120.0);
            // Frames set the length only if the file has no length entry: 24 frames at 12 fps give
            // 2 s.
            if (!j.contains("length") && !_frames.empty())
                _length = static_cast<double>(_frames.size()) / _fps;
        }
    } catch (const std::exception& e) {
        // Playback goes on with whatever was set before the exception.
        Log::Warning(std::string("Video clip \"") + clip + "\" cannot be read: " + e.what());
    }
}

void ClipPlayback::Stop() {
    _playing = false;
    _scene.reset();
    _frames.clear();
}

bool ClipPlayback::Advance(double realSeconds) {
    if (!_playing) return false;
    const double dt = std::max(0.0, realSeconds);
    _position += dt;
    if (_scene) {
        _scene->RunStart();
        // The scene gets the whole step, even the part beyond the clip's end.
        _scene->System<AnimationSystem>().Animate(static_cast<float>(dt));
    }
    if (_position < _length) return false;
    _position = _length;
    _playing = false;
    return true;
}

const std::string& ClipPlayback::CurrentFrame() const {
    static const std::string none;
    if (_frames.empty()) return none;
    // At 12 fps, 0.5 s gives index 6. At the end of a 24-frame clip, 2 s gives 24, which the min
    // below brings back to 23, the last picture.
    auto index = static_cast<std::size_t>(std::floor(_position * _fps));
    return _frames[std::min(index, _frames.size() - 1)];
}

}  // namespace Engine
