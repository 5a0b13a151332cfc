// The shipped tables: every language is complete, every key the content and the game's code use
// is in every main table, and every country and accessory the game can store has a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "engine/content/Content.h"
#include "engine/platform/DeviceLocale.h"
#include "localisation/KeyScanner.h"
#include "localisation/LocationGuess.h"
#include "localisation/TranslationTable.h"

namespace Wispmarsh {
namespace {

namespace fs = std::filesystem;

// Root of the source tree, given by a build definition. The key scan walks it directly, while the
// tables are read through the content system.
const fs::path kSource = WISPMARSH_SOURCE_DIR;
// The names that can take the place of "{0}" in a composed key. A type missing here would have its
// keys go unchecked.
const std::vector<std::string> kSpiderTypes = {"Vanilla",   "Friendly", "Catchy",
                                               "Challenge", "King",     "Zombie"};

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, in
// which no key is found.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The keys are a set, so two languages compare equal whatever the order of their lines. Texts are
// not kept, as the checks below compare keys alone.
struct Table {
    std::set<std::string> keys;
    std::vector<std::string> errors;
};

Table Load(const std::string& path, TableKind kind) {
    Table t;
    std::optional<std::string> text = Engine::Content::ReadText(path);
    if (!text) {
        // A missing table becomes an error in the result instead of stopping the run, so the
        // caller reports it together with the faults of the other tables.
        t.errors.push_back(path + ": missing");
        return t;
    }
    TableParse parsed = ParseTranslationTable(*text, path, kind);
    t.errors = parsed.errors;
    for (const TableEntry& e : parsed.entries) t.keys.insert(e.key);
    // Every line ends with CR LF.
    for (std::size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 1))
        if (at == 0 || (*text)[at - 1] != '\r') {
            // Reported once per file, because a table saved with bare LF ends would otherwise
            // repeat the message for each line. A line feed as the first byte counts too, since
            // nothing stands before it.
            t.errors.push_back(path + ": a line without CR LF");
            break;
        }
    return t;
}

// The codes keep the order of the language table, which the check for English as the first one
// relies on.
std::vector<std::string> ShippedLanguages() {
    std::vector<std::string> codes;
    TableParse parsed = ParseTranslationTable(*Engine::Content::ReadText("Languages/Languages"), "Languages",
                                              TableKind::Languages);
    for (const TableEntry& e : parsed.entries) codes.push_back(e.key);
    return codes;
}

// Tells colours from keys by length: '#' with six hex digits makes 7 characters, with eight it
// makes 9. "#FF0000" is a colour; "#Level" has 6 characters and is not. The first character is not
// looked at, as the scanner passes strings that begin with '#'.
bool IsColour(const std::string& key) {
    return (key.size() == 7 || key.size() == 9) && std::all_of(key.begin() + 1, key.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// The keys in one text, found as the translation service finds them.
void CollectKeys(std::string text, const std::string& where, std::map<std::string, std::string>& keys) {
    // A format that names a spider type stands for one key per type.
    for (std::size_t at = text.find("#{0}"); at != std::string::npos; at = text.find("#{0}")) {
        // For "#{0}SpiderText" the scan starts 4 characters on, past "#{0}", and takes
        // "SpiderText" as the suffix, which gives "#VanillaSpiderText", "#FriendlySpiderText" and
        // so on for the six types.
        std::string suffix;
        for (std::size_t i = at + 4; i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
             ++i)
            suffix += text[i];
        for (const std::string& type : kSpiderTypes) keys.emplace("#" + type + suffix, where);
        // The loop searches from the start again each time, so the format just handled has to go
        // or it would be found without end.
        text.erase(at, 4 + suffix.size());
    }
    // ReplaceKeys serves here as a finder: an empty answer means "no such key", so nothing is
    // replaced and the callback merely records what it is asked for. The scan therefore follows
    // the same rules for where a key ends as the game does.
    ReplaceKeys(text, [&](std::string_view key) {
        if (!IsColour(std::string(key))) keys.emplace(std::string(key), where);
        return std::string_view{};
    });
}

// Walks a JSON value to its leaves. Numbers, booleans and null match none of the branches and add
// nothing.
void CollectJsonKeys(const Engine::Json& j, const std::string& where,
                     std::map<std::string, std::string>& keys) {
    if (j.is_string()) CollectKeys(j.get<std::string>(), where, keys);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) {
            // A '#' in a node's name only marks it as a label to translate; its text holds the keys.
            if (it.key() == "name") continue;
            CollectJsonKeys(it.value(), where, keys);
        }
    if (j.is_array())
        for (const auto& v : j) CollectJsonKeys(v, where, keys);
}

// The string literals of a C++ file, comments and character literals left out.
std::vector<std::string> StringLiterals(const std::string& code) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        // The index is left on the line feed and the loop's own step moves past it. A comment on
        // the last line without a line feed ends the scan.
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i + 2);
            if (i == std::string::npos) break;
            // find stops at the '*', so one step here and one by the loop pass both characters of
            // the end mark.
            ++i;
        } else if (code[i] == '\'') {
            // Character literals are skipped because '"' would otherwise look like the start of a
            // string and turn the rest of the file inside out. The character after a backslash is
            // jumped over, so '\'' does not end early.
            for (++i; i < code.size() && code[i] != '\''; ++i)
                if (code[i] == '\\') ++i;
        } else if (code.compare(i, 2, "R\"") == 0) {
            std::size_t open = code.find('(', i);
            // The end mark of a raw string repeats its delimiter: for R"x(text)x" the part between
            // the quote and the bracket is x, and the search is for )x followed by a quote.
            std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
            std::size_t end = code.find(close, open);
            out.push_back(code.substr(open + 1, end - open - 1));
            i = end == std::string::npos ? code.size() : end + close.size() - 1;
        } else if (code[i] == '"') {
            std::string literal;
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                // The character after a backslash is taken as it stands, so an escaped quote joins
                // the literal instead of ending it.
                if (code[i] == '\\' && i + 1 < code.size()) ++i;
                literal += code[i];
            }
            out.push_back(literal);
        }
    }
    return out;
}

// Every "#Key" of the content files and of the game's code, with the first file that uses it.
std::map<std::string, std::string> UsedKeys() {
    // Insertion by emplace keeps the first entry for a key. Content is scanned before code, so a
    // key used in both is reported with its content file.
    std::map<std::string, std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "content")) {
        if (entry.path().extension() != ".json") continue;
        // Parsing runs with exceptions off: text that is not valid JSON gives a discarded value,
        // which is neither string, object nor array and so adds no keys.
        Engine::Json j = Engine::Json::parse(ReadFile(entry.path()), nullptr, false);
        CollectJsonKeys(j, fs::relative(entry.path(), kSource).string(), keys);
    }
    for (const char* folder :
         {"shell", "player", "localisation", "audio", "online", "gameplay", "screens", "game"}) {
        // A folder that is not there is passed over, because iterating over it would throw.
        if (!fs::exists(kSource / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            for (const std::string& literal : StringLiterals(ReadFile(entry.path())))
                CollectKeys(literal, fs::relative(entry.path(), kSource).string(), keys);
        }
    }
    return keys;
}

TEST(ShippedTables, EveryLanguageIsCompleteAndWellFormed) {
    std::vector<std::string> languages = ShippedLanguages();
    ASSERT_GE(languages.size(), 6u);
    EXPECT_EQ(languages.front(), "English");
    Table englishMain = Load("Languages/English/English_Main", TableKind::Main);
    Table englishCountries = Load("Languages/English/English_Countries", TableKind::Countries);
    Table englishAccessories = Load("Languages/English/English_Accessories", TableKind::Accessories);
    // The loop compares the languages with English, which says nothing about English itself; these
    // lower bounds catch a reference table that has lost lines.
    EXPECT_GE(englishCountries.keys.size(), 249u);
    EXPECT_GE(englishAccessories.keys.size(), 30u);
    for (const std::string& code : languages) {
        SCOPED_TRACE(code);
        std::string folder = "Languages/" + code + "/" + code;
        Table main = Load(folder + "_Main", TableKind::Main);
        Table countries = Load(folder + "_Countries", TableKind::Countries);
        Table accessories = Load(folder + "_Accessories", TableKind::Accessories);
        for (const Table* t : {&main, &countries, &accessories})
            EXPECT_EQ(t->errors, std::vector<std::string>{});
        EXPECT_EQ(main.keys, englishMain.keys);
        EXPECT_EQ(countries.keys, englishCountries.keys);
        EXPECT_EQ(accessories.keys, englishAccessories.keys);
    }
}

TEST(ShippedTables, EveryKeyUsedByContentAndCodeIsInEveryLanguage) {
    std::map<std::string, std::string> used = UsedKeys();
    // Found in the shell's level captions, or the scan itself is broken.
    EXPECT_TRUE(used.count("#Level"));
    // The keys the screens compose in code, whether or not their code is written yet.
    for (const char* composed : {"#Level", "#YouPassedInches", "#Awesome", "#Cool", "#Great", "#Perfect",
                                 "#MaxEnergy", "#SwingPower", "#FlyEnergyBoost", "#RestorationRate",
                                 "#AutoTarget", "#{0}Spider", "#{0}SpiderQuestText", "#{0}SpiderText"})
        CollectKeys(composed, "the composed keys", used);
    // Shows that the "{0}" formats were expanded by type, since this exact key is not in the list
    // above.
    EXPECT_TRUE(used.count("#ZombieSpiderQuestText"));
    for (const std::string& code : ShippedLanguages()) {
        Table main = Load("Languages/" + code + "/" + code + "_Main", TableKind::Main);
        for (const auto& [key, where] : used)
            EXPECT_TRUE(main.keys.count(key)) << code << " lacks " << key << " (used in " << where << ")";
    }
}

TEST(ShippedTables, EveryCountryAndAccessoryTheGameCanStoreHasAName) {
    // Starts with two answers GuessLocation gives for English and SerboCroatian when the culture
    // does not help, so they are checked even if the loop below does not produce them.
    std::set<std::string> countries = {"US", "SR"};
    // Every language the device can report that the location guess maps to a country.
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b) {
            // Tries all 26 x 26 = 676 two-letter codes. Codes that lead to no country give an
            // empty view and are dropped.
            std::string_view country = CountryOfLanguage(Engine::LanguageNameForIsoCode(std::string{a, b}));
            if (!country.empty()) countries.emplace(country);
        }
    // Without a lower bound, a mapping that answered nothing would leave two countries to check
    // and the test would pass.
    EXPECT_GE(countries.size(), 25u);
    std::set<std::string> accessories;
    Engine::Json table = Engine::Content::ReadJson("Config/Accessories");
    // The accessories are the child nodes of the config tree, and their node names are the keys
    // looked up in the tables.
    for (const auto& child : table["children"]) accessories.insert(child["name"].get<std::string>());
    EXPECT_TRUE(accessories.count("NoAccessory"));
    for (const std::string& code : ShippedLanguages()) {
        Table c = Load("Languages/" + code + "/" + code + "_Countries", TableKind::Countries);
        for (const std::string& key : countries)
            EXPECT_TRUE(c.keys.count(key)) << code << " lacks country " << key;
        Table a = Load("Languages/" + code + "/" + code + "_Accessories", TableKind::Accessories);
        for (const std::string& key : accessories)
            EXPECT_TRUE(a.keys.count(key)) << code << " lacks accessory " << key;
    }
}

}  // namespace
}  // namespace Wispmarsh
