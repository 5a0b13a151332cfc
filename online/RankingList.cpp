/*
 * Shows a ranking through a handful of entry objects that are refilled as the content scrolls.
 * Measure has to succeed first, since it stores the content node, row height and window size the
 * rest relies on. Show then builds the top rows, and Update turns the scroll offset into a first
 * row, lets Recycle reorder the slots and has Place carry each move over to its object. _slots is
 * in list order while _entries stays in creation order; RankingSlot::entry joins the two.
 */
#include "online/RankingList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "online/RankingListLayoutUtil.h"

namespace Wispmarsh {

// Nothing is stored until the content's RectTransform is found, so after a false result an earlier
// measurement still stands.
bool RankingList::Measure(Engine::Node& panel, const Engine::Node& itemTemplate) {
    auto* scroll = panel.GetComponentInChildren<Engine::ScrollRect>(true);
    Engine::Node* content = scroll ? scroll->content.Get() : nullptr;
    auto* contentRT = content ? content->GetComponent<Engine::RectTransform>() : nullptr;
    if (!contentRT) {
        Engine::Log::Warning("Leaderboard panel " + panel.Name() + " has no scroll view with a content area");
        return false;
    }
    _scroll = scroll->GetHandle<Engine::ScrollRect>();
    _listRT = contentRT->GetHandle<Engine::RectTransform>();
    Engine::Node* view = scroll->viewport.Get() ? scroll->viewport.Get() : &scroll->GetNode();
    auto* viewRT = view->GetComponent<Engine::RectTransform>();
    _scrollRectHeight = viewRT ? viewRT->GetRect().Height() : 0;

    RankingListLayoutUtil defaults;
    const RankingListLayoutUtil* layout = content->GetComponent<RankingListLayoutUtil>();
    if (!layout) layout = &defaults;
    _spacing = layout->spacing;
    _paddingLeft = layout->paddingLeft;
    const auto* templateRT = itemTemplate.GetComponent<Engine::RectTransform>();
    const float templateHeight = templateRT ? templateRT->sizeDelta.y : 100;
    // Spacing counts as part of the row: a template 100 high with spacing 8 gives rows of 108. The
    // floor of 1 keeps the division below from meeting zero.
    _metrics.itemHeight = std::max(1.0f, templateHeight + _spacing);
    _metrics.padding = layout->paddingTop;
    // A scroll area 650 high over rows of 108 gives 6.02, rounded up to 7.
    _metrics.itemsOnScreen =
        std::max(1, static_cast<int>(std::ceil(_scrollRectHeight / _metrics.itemHeight)));
    return true;
}

// Clear leaves the measured values alone, so another board can be shown without a new Measure.
void RankingList::Show(const Leaderboard& board, const std::shared_ptr<Engine::Node>& itemTemplate) {
    Clear();
    Engine::RectTransform* list = _listRT.Get();
    if (!list || !itemTemplate) return;
    const int count = static_cast<int>(board.Items.size());
    const float width = list->GetRect().Width();
    // The content's height follows its anchors' size plus sizeDelta; top-anchored content has
    // both anchors on one line, so sizeDelta.y is its height.
    list->sizeDelta.y = _metrics.itemHeight * static_cast<float>(count) + _metrics.padding;
    list->anchoredPosition.y = 0;
    if (Engine::ScrollRect* scroll = _scroll.Get()) scroll->StopMovement();

    // Stops after rank N + 1: with N = 7, a board of 50 items gets 8 entries and a board of 3 gets
    // 3.
    for (int i = 1; i <= count && i - 1 <= _metrics.itemsOnScreen; ++i) {
        std::shared_ptr<Engine::Node> node = itemTemplate->Clone();
        auto* entry = node->GetComponentInChildren<LeaderboardItemController>(true);
        if (!entry) {
            Engine::Log::Error("The leaderboard entry template has no LeaderboardItemController");
            return;
        }
        list->GetNode().AddChild(node);
        if (auto* rect = node->GetComponent<Engine::RectTransform>()) {
            rect->anchorMin = rect->anchorMax = glm::vec2(0.0f, 1.0f);
            rect->pivot = glm::vec2(0.5f, 1.0f);
            rect->anchoredPosition = {width * 0.5f + _paddingLeft, RowY(i, _metrics)};
            rect->sizeDelta = {width, _metrics.itemHeight - _spacing};
        }
        entry->SetPosition(i);
        entry->SetLBItem(board.Items[static_cast<size_t>(i - 1)]);
        // The slot records the index at which the next line stores the handle, so it has to be
        // pushed first.
        _slots.push_back({i, RowY(i, _metrics), static_cast<int>(_entries.size())});
        _entries.push_back(entry->GetHandle<LeaderboardItemController>());
    }
}

// Works only when the first row changes. Just after Show, at offset 0 with padding 8 and rows of
// 108, first is floor(-8 / 108) = -1 instead of the stored 0. With N = 7 and 8 entries, rank 8
// then moves to the front as rank 0, which Place hides.
void RankingList::Update(const Leaderboard* board) {
    Engine::RectTransform* list = _listRT.Get();
    if (!list || _slots.empty()) return;
    const int first = FirstVisibleRow(list->anchoredPosition.y, _metrics);
    if (first == _lastIndex) return;
    std::vector<int> moved = Recycle(_slots, first, _metrics);
    // After a long jump an entry may be listed repeatedly; without duplicates it is filled once,
    // from its final slot.
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (int entry : moved) {
        const auto slot = std::find_if(_slots.begin(), _slots.end(),
                                       [&](const RankingSlot& s) { return s.entry == entry; });
        if (slot != _slots.end()) Place(static_cast<int>(slot - _slots.begin()), board);
    }
    _lastIndex = first;
}

// The index counts in _slots, not in _entries. A rank outside the board, or a null board, hides
// the entry but keeps its slot, so later scrolling can fill it again.
void RankingList::Place(int index, const Leaderboard* board) {
    const RankingSlot& slot = _slots[static_cast<size_t>(index)];
    LeaderboardItemController* entry = _entries[static_cast<size_t>(slot.entry)].Get();
    if (!entry) return;
    if (auto* rect = entry->GetNode().GetComponent<Engine::RectTransform>())
        rect->anchoredPosition.y = slot.y;
    entry->SetPosition(slot.rank);
    const int count = board ? static_cast<int>(board->Items.size()) : 0;
    const bool filled = slot.rank >= 1 && slot.rank <= count;
    if (filled) entry->SetLBItem(board->Items[static_cast<size_t>(slot.rank - 1)]);
    entry->GetNode().SetShown(filled);
}

// The handles may already be empty if an entry was destroyed elsewhere, hence the check.
void RankingList::Clear() {
    for (auto& handle : _entries) {
        if (LeaderboardItemController* entry = handle.Get()) {
            Engine::Node& node = entry->GetNode();
            node.SetShown(false);
            if (Engine::Scene* scene = node.GetScene()) scene->Destroy(node);
        }
    }
    _entries.clear();
    _slots.clear();
    _lastIndex = 0;
}

// Walks _slots because _entries no longer follows the ranks once rows have been recycled.
std::vector<LeaderboardItemController*> RankingList::Entries() const {
    std::vector<LeaderboardItemController*> entries;
    for (const RankingSlot& slot : _slots)
        if (LeaderboardItemController* entry = _entries[static_cast<size_t>(slot.entry)].Get())
            entries.push_back(entry);
    return entries;
}

}  // namespace Wispmarsh
