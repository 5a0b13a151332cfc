// CollectionSteps: how the end screen splits a total it counts up (distance, flies, a video bonus)
// into the steps it shows one by one.
//
//   SplitIntoSteps(1234, 20);   // 14 steps of 62, then 6 of 61
//   SplitIntoSteps(7, 20);      // 7 steps of 1
//
// With more than `cycles` units each of the `cycles` steps gets total / cycles and the remainder
// goes one by one to the first steps, so the steps sum to the total and differ by at most 1, larger
// first; otherwise every unit is a step of its own (none for 0). cycles below 1 counts as 1, and a
// negative total as 0.
#pragma once

#include <vector>

namespace Wispmarsh {

std::vector<int> SplitIntoSteps(int total, int cycles);

}  // namespace Wispmarsh
