// The table reader, the key scanner, the list order and the location guess, on small texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "localisation/KeyScanner.h"
#include "localisation/LocationGuess.h"
#include "localisation/TranslationObject.h"
#include "localisation/TranslationTable.h"
#include "tests/localisation/LocalisationTestSupport.h"

namespace Wispmarsh {
namespace {

using LocalisationTest::Table;

// Used as the name in error messages; the text to parse is handed over by each test.
const std::string kFile = "Languages/Test/Test_Main.txt";

TEST(TranslationTable, ReadsKeysAndTextsOfEveryLineForm) {
    // A byte-order mark, CR LF and bare LF ends, an empty line, a third field and an empty text.
    std::string text = "\xEF\xBB\xBF#Play;Play\r\n\r\n#Back;Back;ignored;too\n#Empty;\r\n#Last;Last";
    TableParse parsed = ParseTranslationTable(text, kFile, TableKind::Main);
    EXPECT_TRUE(parsed.errors.empty());
    // Four entries from five lines: the empty line is skipped without an error.
    ASSERT_EQ(parsed.entries.size(), 4u);
    EXPECT_EQ(parsed.entries[0].key, "#Play");
    // The text ends at the second ';', so "#Back;Back;ignored;too" gives "Back".
    EXPECT_EQ(parsed.entries[1].text, "Back");
    EXPECT_EQ(parsed.entries[1].line, 3);
    // An empty text is a valid entry here; it is the key scanner that later treats it as missing.
    EXPECT_EQ(parsed.entries[2].text, "");
    EXPECT_EQ(parsed.entries[3].text, "Last");
}

TEST(TranslationTable, ABrokenLineIsNamedWithFileAndLineAndLeftOut) {
    struct Case {
        std::string line;
        TableKind kind;
        // Part of the expected message, starting at the line number. It is searched for inside the
        // full message, so the wording after it may vary.
        std::string error;
    };
    // Each line breaks one rule. In the UTF-8 case C3 opens a two-byte sequence and 28 cannot
    // continue one. The long line passes its limit by the six bytes of "#Long;". In "a\x01z" the z
    // is no hex digit, so the escape ends before it.
    const std::vector<Case> cases = {
        {"#Play Play", TableKind::Main, ":2: expected \"key;text\", found no ';'"},
        {"Play;Play", TableKind::Main, ":2: expected a key of '#' and letters or digits, found \"Play\""},
        {"#Play ;Play", TableKind::Main, ":2: expected a key of '#'"},
        {"#;Play", TableKind::Main, ":2: expected a key of '#'"},
        {"#Ok;Fine", TableKind::Main, ":2: the key #Ok is already on line 1"},
        {"#Bad;\xC3\x28", TableKind::Main, ":2: malformed UTF-8"},
        {"#Bad;a\x01z", TableKind::Main, ":2: the text of #Bad holds a control character"},
        {"#Long;" + std::string(kMaxLineBytes, 'x'), TableKind::Main, ":2: a line of at most 2048 bytes"},
        {"usa;United States", TableKind::Countries, ":2: expected a country key of two capital letters"},
        {"English/..;Evil", TableKind::Languages, ":2: expected a language code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string first = c.kind == TableKind::Main        ? "#Ok;Ok"
                            : c.kind == TableKind::Countries ? "US;USA"
                                                             : "English;English";
        TableParse parsed = ParseTranslationTable(
            Table({first, c.line, first.substr(0, 1) == "#" ? "#After;After" : "DE;Germany"}), kFile, c.kind);
        // Stops the test if the count is wrong, as the next checks read errors[0]. Exactly one
        // error also means the broken line did not upset the line after it.
        ASSERT_EQ(parsed.errors.size(), 1u);
        // rfind with position 0 can match only at the start, which makes this a test for a prefix.
        EXPECT_EQ(parsed.errors[0].rfind(kFile + ":2: ", 0), 0u) << parsed.errors[0];
        EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos) << parsed.errors[0];
        // The lines around the broken one are kept.
        EXPECT_EQ(parsed.entries.size(), 2u);
        EXPECT_FALSE(parsed.refused);
    }
}

TEST(TranslationTable, AnOversizeTableIsRefusedAndEntriesAreBounded) {
    // One byte over the limit. The text has no ';' either, yet the only error is the refusal, so
    // the lines were not judged one by one.
    std::string big(kMaxTableBytes + 1, 'x');
    TableParse refused = ParseTranslationTable(big, kFile, TableKind::Main);
    EXPECT_TRUE(refused.refused);
    EXPECT_TRUE(refused.entries.empty());
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].rfind(kFile + ": refused", 0), 0u) << refused.errors[0];

    std::string many;
    // The loop runs to kMaxEntries inclusive and so writes one line more than the table may hold.
    for (std::size_t i = 0; i <= kMaxEntries; ++i) many += "#K" + std::to_string(i) + ";t\r\n";
    // If the text were over the byte limit, the table would be refused as a whole and the entry
    // limit would not be reached.
    ASSERT_LE(many.size(), kMaxTableBytes);
    TableParse bounded = ParseTranslationTable(many, kFile, TableKind::Main);
    EXPECT_EQ(bounded.entries.size(), kMaxEntries);
    ASSERT_EQ(bounded.errors.size(), 1u);
    // The message names the first line that was left out, which is line kMaxEntries + 1.
    EXPECT_NE(bounded.errors[0].find(":" + std::to_string(kMaxEntries + 1) + ": more than"),
              std::string::npos);
}

// The scanner with a small main table; missing keys stay as they are.
struct ScanCase {
    std::string text;
    std::string expected;
    // Stays false when keys were found but none had a translation, so the text is as it was.
    bool replaced;
};

TEST(KeyScanner, ReplacesEveryKeyFoundByItsLongestRun) {
    // The transparent comparison lets find take a string_view without making a string. The
    // "#Quote" text is in quoted form: the outer quotes go and each doubled quote becomes one,
    // giving: Say "hi" twice.
    const std::map<std::string, std::string, std::less<>> main = {
        {"#Level", "Level"},  {"#Cool", "Cool!"}, {"#Quote", "\"Say \"\"hi\"\" twice\""},
        {"#Szintű", "Szint"}, {"#Empty", ""},
    };
    KeyLookup lookup = [&](std::string_view key) {
        auto it = main.find(key);
        // An empty view means "missing" to the scanner, so a key with an empty text looks the same
        // as an unknown one; that is why "#Empty" stays in the expected text.
        return it == main.end() ? std::string_view{} : std::string_view(it->second);
    };
    const std::vector<ScanCase> cases = {
        {"#Level 3", "Level 3", true},
        {"#Level3", "#Level3", false},  // the digits belong to the key, which is missing
        {"#Level, #Level and #Cool", "Level, Level and Cool!", true},
        {"#Quote", "Say \"hi\" twice", true},
        {"#Szintű 4", "Szint 4", true},  // keys run over letters of any script
        {"# #Empty #Missing", "# #Empty #Missing", false},
        {"No keys", "No keys", false},
        {"#Missing #Cool", "#Missing Cool!", true},
    };
    for (const ScanCase& c : cases) {
        // ReplaceKeys changes its argument in place, so it works on a copy and the case keeps its
        // input for the messages.
        std::string text = c.text;
        KeyReplacement r = ReplaceKeys(text, lookup);
        EXPECT_EQ(text, c.expected) << c.text;
        EXPECT_EQ(r.replaced, c.replaced) << c.text;
        EXPECT_FALSE(r.stoppedAtLimit) << c.text;
    }
}

TEST(KeyScanner, ATranslationHoldingItsOwnKeyStopsAtTheLimit) {
    // Each pass would multiply the text by four.
    KeyLookup lookup = [](std::string_view key) {
        return key == "#A" ? std::string_view("#A#A#A#A") : std::string_view{};
    };
    std::string text = "#A";
    // The two bytes of "#A" become 8, then 32, then 128, and never run out of keys. The call has
    // to end by itself and keep the text within the byte limit.
    KeyReplacement r = ReplaceKeys(text, lookup);
    EXPECT_TRUE(r.replaced);
    EXPECT_TRUE(r.stoppedAtLimit);
    EXPECT_LE(text.size(), kMaxTranslatedBytes);

    std::string keys;
    // One key more than the limit. "#B" has no translation, so the text does not grow and it is
    // the number of keys that stops the scan.
    for (std::size_t i = 0; i <= kMaxKeysPerText; ++i) keys += "#B ";
    EXPECT_TRUE(ReplaceKeys(keys, lookup).stoppedAtLimit);
}

TEST(TextOrder, ListsSortByLettersBeforeCaseAndAccents) {
    const std::vector<std::vector<std::string>> sortedLists = {
        {"Ägypten", "Albanien", "Oman", "Österreich", "Zypern"},
        {"Åland", "Bahamas", "Côte", "côte", "Curaçao", "Cyprus"},
        {"Австралия", "Ёлкино", "Еритрея", "Ямайка"},  // ё sorts with е, then by the exact letters
        {"Ir", "Irak", "Iran"},
    };
    for (const auto& expected : sortedLists) {
        std::vector<TranslationObject> list;
        // Filled in reverse, so the expected order can come only from the sort. The shared key "K"
        // cannot influence it.
        for (auto it = expected.rbegin(); it != expected.rend(); ++it) list.emplace_back("K", *it);
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
        std::vector<std::string> texts;
        for (const auto& o : list) texts.push_back(o.text);
        EXPECT_EQ(texts, expected);
    }
    // Entries with equal texts compare as equal whatever their keys are.
    EXPECT_EQ(TranslationObject("A", "Same").CompareTo(TranslationObject("B", "Same")), 0);
}

TEST(LocationGuess, LanguageFirstThenTheCultureThenTheFallbacks) {
    struct Case {
        std::string language, culture;
        // The answer the fake country table gives when asked about the country part of the
        // culture, such as AU in "en-AU".
        bool tableHasTail;
        std::string expected;
    };
    // English with "en-AU" gives AU if the table has it and US if not. "sr-Latn" names a script
    // and no country, so SR is the fallback, while "sr-Latn-RS" gives RS. "e" is too short to hold
    // a country. Russian with "en-US" shows that a language tied to one country wins over the
    // culture.
    const std::vector<Case> cases = {
        {"Catalan", "ca-ES", true, "ES"},
        {"Basque", "eu", false, "ES"},
        {"Russian", "en-US", true, "RU"},
        {"Faroese", "fo-FO", true, "DK"},
        {"English", "en-AU", true, "AU"},
        {"English", "en-AU", false, "US"},
        {"German", "de-CH", true, "CH"},
        {"SerboCroatian", "sr-Latn", false, "SR"},
        {"SerboCroatian", "sr-Latn-RS", true, "RS"},
        {"English", "e", true, "US"},
        {"Unknown", "", true, "US"},
    };
    for (const Case& c : cases) {
        auto has = [&](std::string_view) { return c.tableHasTail; };
        EXPECT_EQ(GuessLocation(c.language, c.culture, has), c.expected) << c.language << " " << c.culture;
    }
}

}  // namespace
}  // namespace Wispmarsh
