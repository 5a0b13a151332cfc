// Arbitrary JSON as a node file, an animation controller and a clip: each is built or refused
// with a content error, never a crash.
#include <cstddef>
#include <cstdint>

#include "engine/animation/AnimationData.h"
#include "engine/animation/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"

namespace {

struct Holder : Engine::Behaviour<Holder> {
    float speed = 0;
    int count = 0;
    std::string title;
    glm::vec3 offset{0};
    std::vector<float> values;
    Engine::Handle<Engine::Node> target;
    static void Describe(Engine::TypeBuilder<Holder>& t) {
        t.Field("speed", &Holder::speed)
            .Field("count", &Holder::count)
            .Field("title", &Holder::title)
            .Field("offset", &Holder::offset)
            .Field("values", &Holder::values)
            .Field("target", &Holder::target);
    }
};

bool Setup() {
    Engine::Log::SetConsoleEnabled(false);
    // Prefab and clip paths in the input must not read the real content folder.
    Engine::Content::SetRoot("/nonexistent/wispmarsh-fuzz-content");
    Engine::TypeRegistry::RegisterComponent<Holder>("Holder");
    Engine::RegisterAnimationTypes();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = Setup();
    (void)ready;
    Engine::Json j = Engine::Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    try {
        auto node = Engine::Content::BuildNode(j, "fuzz.json");
        if (node) node->Clone();
    } catch (const Engine::ContentError&) {
    }
    try {
        Engine::AnimationLibrary::ParseController(j, "fuzz-controller");
    } catch (const Engine::ContentError&) {
    }
    try {
        Engine::AnimationLibrary::ParseClip(j, "fuzz-clip");
    } catch (const Engine::ContentError&) {
    }
    return 0;
}
