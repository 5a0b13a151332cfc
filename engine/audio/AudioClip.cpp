#include "engine/audio/AudioClip.h"

#include <map>

#include "engine/content/Content.h"
#include "engine/core/Log.h"

namespace Engine {
namespace {

// Failures are remembered as nullptr, so a missing sound played every frame is reported once.
// Never destroyed: the content loader's clear hook points at it until the program ends.
std::map<std::string, std::shared_ptr<const AudioClip>>& Cache() {
    static auto* cache = [] {
        auto* c = new std::map<std::string, std::shared_ptr<const AudioClip>>();
        Content::OnClearCache([c] { c->clear(); });
        return c;
    }();
    return *cache;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::LoadUncached(const std::string& path, std::string& error) {
    auto file = Content::Locate(path, ".wav");
    if (!file) {
        error = "no file \"" + path + ".wav\" in the content folders";
        return nullptr;
    }
    auto wav = ReadWavFile(*file, error);
    if (!wav) {
        error = file->string() + ": " + error;
        return nullptr;
    }
    const std::size_t slash = path.rfind('/');
    return std::make_shared<const AudioClip>(slash == std::string::npos ? path : path.substr(slash + 1),
                                             std::move(*wav));
}

std::shared_ptr<const AudioClip> AudioClip::Load(const std::string& path) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string error;
    auto clip = LoadUncached(path, error);
    if (!clip) Log::Error("Cannot load sound: " + error);
    cache[path] = clip;
    return clip;
}

}  // namespace Engine
