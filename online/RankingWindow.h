// RankingWindow: the rule that keeps a long ranking cheap on screen. A list shows at most N + 1
// entry objects (N rows fit the scroll area); as the player scrolls, an entry that leaves the
// visible rows is moved to the other end of the list and given the next rank there, so any
// number of items costs the same handful of objects.
//
// Rows are H high, under a top padding P: rank i sits at y = H * (1 - i) - P, and a content
// offset y shows the rows from first + 1 on, first = floor((y - P) / H).
//
//   std::vector<RankingSlot> slots = ...;              // in list order
//   int first = FirstVisibleRow(offsetY, metrics);
//   for (int moved : Recycle(slots, first, metrics)) Refill(slots, moved);
#pragma once

#include <vector>

namespace Wispmarsh {

struct RankingMetrics {
    float itemHeight = 100;  // H: the entry template's height plus the list's spacing
    float padding = 0;       // P: the list layout's top padding
    int itemsOnScreen = 1;   // N: ceiling(scroll area height / H)
};

// One entry object's place: its rank, its y in the content, and which object it is.
struct RankingSlot {
    int rank = 0;
    float y = 0;
    int entry = 0;

    friend bool operator==(const RankingSlot&, const RankingSlot&) = default;
};

int FirstVisibleRow(float contentOffsetY, const RankingMetrics& metrics);
float RowY(int rank, const RankingMetrics& metrics);

// Moves every slot outside the rows first + 1 ... first + 1 + N to the other end of the list (a
// slot after them to the front, one rank above the front; one before them to the end, one rank
// below the end), until all lie inside. Returns the entries moved, in the order they were moved
// (one may appear several times on a long jump).
std::vector<int> Recycle(std::vector<RankingSlot>& slots, int first, const RankingMetrics& metrics);

}  // namespace Wispmarsh
