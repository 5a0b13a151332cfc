// StripRow: the bookkeeping the strip spawners share - a left-to-right list of shown strips whose
// oldest entries are given back once they are far enough behind.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Node.h"

namespace Wispmarsh::StripRow {

// Room reserved up front, so a row that stays this short never allocates during a run.
inline constexpr std::size_t kReservedStrips = 64;
// A spider that jumps far ahead (a test, a replay seek) gets its row over several ticks instead of
// one unbounded loop.
inline constexpr int kMaxStripsPerTick = 64;

// Forgets strips destroyed by someone else (the list keeps handles, not owners).
inline void DropDestroyed(std::vector<Engine::Handle<Engine::Node>>& row) {
    std::erase_if(row, [](const Engine::Handle<Engine::Node>& h) { return h.Get() == nullptr; });
}

// Gives back (giveBack(strip, index)) and unlists the leading strips with x below behindX. The last
// strip always stays: it is where the next one is laid from.
template <class GiveBack>
std::size_t ReleaseBehind(std::vector<Engine::Handle<Engine::Node>>& row, float behindX,
                          GiveBack&& giveBack) {
    std::size_t released = 0;
    while (row.size() - released > 1) {
        Engine::Node* first = row[released].Get();
        if (first->WorldPosition().x >= behindX) break;
        giveBack(*first, released);
        ++released;
    }
    row.erase(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(released));
    return released;
}

}  // namespace Wispmarsh::StripRow
