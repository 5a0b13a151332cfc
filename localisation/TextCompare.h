// CompareText: the order of texts in the lists the player reads (countries, languages).
//
// Letters count before case and accents: texts are compared by their letters with case and
// accents taken off ("Åland" sorts among the A's, "Österreich" among the O's, "Ёлка" with "Е"),
// and only texts equal in that are ordered by their exact characters. Latin, Greek and Cyrillic
// letters fold this way; other scripts keep the order of their code points, which for most is the
// order of their alphabet. The order does not depend on the locales a machine has installed.
//
//   std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return CompareText(a, b) < 0; });
#pragma once

#include <string_view>

namespace Wispmarsh {

// Negative when a sorts before b, 0 when they are the same text, positive otherwise.
int CompareText(std::string_view a, std::string_view b);

}  // namespace Wispmarsh
