// Arbitrary bytes as a language table of each kind: the reader keeps only well-formed, unique,
// bounded entries, the key scanner stays within its limits whatever the table's texts hold, and
// the list order is a consistent one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/Utf8.h"
#include "localisation/KeyScanner.h"
#include "localisation/LocationGuess.h"
#include "localisation/TextCompare.h"
#include "localisation/TranslationObject.h"
#include "localisation/TranslationTable.h"

namespace {

using namespace Wispmarsh;

// Prints the broken rule to stderr and aborts, which the fuzzing engine reports as a crash. Unlike
// assert, it also works in builds with NDEBUG.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Reduces a comparison result to -1, 0 or 1, because only its sign counts: 7 gives 1 - 0 = 1 and
// -3 gives 0 - 1 = -1, so 7 one way round and -3 the other still count as opposites.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (TableKind kind :
         {TableKind::Main, TableKind::Countries, TableKind::Accessories, TableKind::Languages}) {
        TableParse parsed = ParseTranslationTable(input, "fuzz.txt", kind);
        Check(parsed.entries.size() <= kMaxEntries, "entry count");
        Check(!parsed.refused || parsed.entries.empty(), "a refused table has entries");
        std::set<std::string> keys;
        for (const TableEntry& e : parsed.entries) {
            Check(IsTableKey(e.key, kind), "a key of the wrong kind");
            Check(keys.insert(e.key).second, "a repeated key");
            Check(e.key.size() + e.text.size() < kMaxLineBytes, "a line past its bound");
            Check(Engine::Utf8IsValid(e.text), "malformed text");
            Check(e.text.find(';') == std::string::npos, "a text holding ';'");
        }
        // The other kinds end here; only the main table goes on to key replacement, ordering and
        // the location guess.
        if (kind != TableKind::Main) continue;

        // The table's own texts, and the whole input, scanned with the table.
        std::map<std::string, std::string, std::less<>> main;
        for (const TableEntry& e : parsed.entries) main.emplace(e.key, e.text);
        // Returns views into the strings of main, so main must stay unchanged while the lookup is
        // in use. A missing key yields an empty view, the same as a key with an empty text.
        KeyLookup lookup = [&](std::string_view key) {
            auto it = main.find(key);
            return it == main.end() ? std::string_view{} : std::string_view(it->second);
        };
        std::vector<TranslationObject> list;
        for (const TableEntry& e : parsed.entries) {
            std::string text = e.text;
            // Each text may grow to the limit; a few show it, and the runs stay fast.
            if (list.size() < 16) ReplaceKeys(text, lookup);
            // From the 17th entry on, text is still the unexpanded original here.
            Check(text.size() <= kMaxTranslatedBytes, "a translated text past its bound");
            list.emplace_back(e.key, UnwrapQuotes(e.text));
        }
        // Cut to the limit first, so that a result past it can only come from the replacement.
        std::string whole(input.substr(0, kMaxTranslatedBytes));
        ReplaceKeys(whole, lookup);
        Check(whole.size() <= kMaxTranslatedBytes, "a translated input past its bound");

        // Swapping the arguments must flip the sign. The test adds 1 to i because size() - 1 would
        // wrap around on an empty list; at most 64 neighbouring pairs are compared.
        for (std::size_t i = 0; i + 1 < list.size() && i < 64; ++i)
            Check(Sign(CompareText(list[i].text, list[i + 1].text)) ==
                      -Sign(CompareText(list[i + 1].text, list[i].text)),
                  "an order that is not antisymmetric");
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            Check(list[i].CompareTo(list[i + 1]) <= 0, "a sorted list out of order");

        // At most 16 raw bytes, which may end in the middle of a UTF-8 sequence, serve as both of
        // the first two arguments.
        std::string_view culture = input.substr(0, std::min<std::size_t>(input.size(), 16));
        std::string location =
            GuessLocation(culture, culture, [&](std::string_view key) { return main.count(key) > 0; });
        Check(location.size() == 2 || location.empty(), "a location that is no country key");
    }
    return 0;
}
