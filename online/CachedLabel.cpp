/*
 * Writes label text through a cached handle, searching the hierarchy only while that handle is
 * unset.
 */
#include "online/CachedLabel.h"

#include "engine/core/Log.h"
#include "engine/core/Lookup.h"

namespace Wispmarsh {

void SetCachedText(Engine::Node& below, Engine::Handle<Engine::Text>& cache, const char* name,
                   const std::string& text) {
    // A failed search caches nothing, so the next call searches again.
    if (!cache) {
        Engine::Node* found = Engine::FindNode(below, name);
        if (auto* label = found ? found->GetComponent<Engine::Text>() : nullptr)
            cache = label->GetHandle<Engine::Text>();
    }
    if (Engine::Text* label = cache.Get())
        label->SetText(text);
    else
        Engine::Log::Warning(std::string("The component was not found in Hierarchy! Text (") + name + ")");
}

}  // namespace Wispmarsh
