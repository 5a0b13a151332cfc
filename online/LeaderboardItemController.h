// LeaderboardItemController: one entry of a ranking list - a copy of the entry template showing
// a rank ("Rank": "7."), a player's name ("Name") and record distance ("Score"). The ranking
// lists move and refill the same few entries as the player scrolls (RankingList.h).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"

namespace Wispmarsh {

class LeaderboardItemController : public Engine::Behaviour<LeaderboardItemController> {
public:
    using LeaderboardItem = Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem;

    int Position() const { return _position; }
    void SetPosition(int position);
    void SetLBItem(const LeaderboardItem& item);

    static void Describe(Engine::TypeBuilder<LeaderboardItemController>&) {}

private:
    Engine::Text* Label(Engine::Handle<Engine::Text>& cache, const char* name);

    int _position = 0;
    Engine::Handle<Engine::Text> _rank;
    Engine::Handle<Engine::Text> _name;
    Engine::Handle<Engine::Text> _score;
};

}  // namespace Wispmarsh
