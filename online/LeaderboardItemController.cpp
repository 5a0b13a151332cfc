/*
 * Fills the three labels of a ranking entry. Each label is searched by node name on first use and
 * then kept as a handle, so refilling an entry during scrolling needs no new search; an entry
 * lacking one label still shows the others.
 */
#include "online/LeaderboardItemController.h"

#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "shell/Format.h"

namespace Wispmarsh {

Engine::Text* LeaderboardItemController::Label(Engine::Handle<Engine::Text>& cache, const char* name) {
    if (Engine::Text* hit = cache.Get()) return hit;
    Engine::Node* node = Engine::FindNode(GetNode(), name);
    Engine::Text* text = node ? node->GetComponent<Engine::Text>() : nullptr;
    if (!text) {
        Engine::Log::Warning(std::string("Leaderboard entry without its text \"") + name + "\"");
        return nullptr;
    }
    // Only a hit is kept, so a missing label is searched for again on the next call.
    cache = text->GetHandle<Engine::Text>();
    return text;
}

void LeaderboardItemController::SetPosition(int position) {
    _position = position;
    if (Engine::Text* rank = Label(_rank, "Rank")) rank->SetText(Format("{0}.", {position}));
}

void LeaderboardItemController::SetLBItem(const LeaderboardItem& item) {
    if (Engine::Text* name = Label(_name, "Name")) name->SetText(item.Name);
    if (Engine::Text* score = Label(_score, "Score")) score->SetText(std::to_string(item.RecordDistance));
}

}  // namespace Wispmarsh
