// RankingList: one scrolling ranking of the leaderboards screen on screen - a scroll view whose
// content holds at most N + 1 entry objects (RankingWindow.h), however long the ranking.
//
//   list.Measure(panel, *itemTemplate);                 // once: scroll area, row height, padding
//   list.Show(board, itemTemplate);                     // entries for the first rows, at the top
//   list.Update(board);                                 // every frame: refills what scrolled away
//   list.Clear();                                       // the screen is hidden
//
// The panel holds a ScrollRect (its content node carries a RankingListLayoutUtil; without one
// the defaults apply). Entries are anchored to the content's top left with their pivot at their
// top centre, so rank i sits at (width / 2 + left padding, H * (1 - i) - P).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "online/LeaderboardItemController.h"
#include "online/RankingWindow.h"

namespace Wispmarsh {

class RankingList {
public:
    using Leaderboard = Vantorel::Wispmarsh::Common::DTOs::Leaderboard;

    // False (logged) when the panel has no scroll view with a content node.
    bool Measure(Engine::Node& panel, const Engine::Node& itemTemplate);
    void Show(const Leaderboard& board, const std::shared_ptr<Engine::Node>& itemTemplate);
    void Update(const Leaderboard* board);
    void Clear();

    const RankingMetrics& Metrics() const { return _metrics; }
    float ScrollRectHeight() const { return _scrollRectHeight; }
    Engine::RectTransform* Content() const { return _listRT.Get(); }
    // The entry objects in list order.
    std::vector<LeaderboardItemController*> Entries() const;

private:
    void Place(int slot, const Leaderboard* board);

    Engine::Handle<Engine::ScrollRect> _scroll;
    Engine::Handle<Engine::RectTransform> _listRT;
    float _scrollRectHeight = 0;
    float _spacing = 0;
    float _paddingLeft = 0;
    RankingMetrics _metrics;
    int _lastIndex = 0;
    std::vector<Engine::Handle<LeaderboardItemController>> _entries;  // by RankingSlot::entry
    std::vector<RankingSlot> _slots;                                  // list order
};

}  // namespace Wispmarsh
