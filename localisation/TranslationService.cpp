/*
 * Holds the current language's tables in one static state and answers text lookups from it.
 * SetLanguage reads the main, country and accessory tables, falling back to English, and has to
 * run before a lookup can find anything; the list of offered languages loads separately on first
 * request. Label translation starts from each label's remembered keyed text and passes a copy
 * through key replacement, which looks keys up in the main table. The state has no lock, so the
 * calls belong on one thread.
 */
#include "localisation/TranslationService.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Lookup.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Graphics.h"
#include "localisation/KeyScanner.h"
#include "localisation/LocationGuess.h"
#include "localisation/TranslationTable.h"

namespace Wispmarsh {
namespace {

constexpr const char* kTableExtension = ".txt";

// A label's text before its first translation, and the label it was taken from: a new label may
// later be created at the address of a destroyed one.
struct KeyedText {
    std::weak_ptr<Engine::Component> label;
    std::string text;
};

// SetLanguage refills the code and the three tables; the language list and the remembered label
// texts outlive a language change. std::less<> lets the maps be searched by string_view without
// building a string.
struct TranslationState {
    std::string languageCode;
    std::map<std::string, std::string, std::less<>> mainTranslations;
    std::vector<TranslationObject> countryTranslations;
    std::map<std::string, TranslationObject, std::less<>> accessoryTranslations;
    std::optional<std::vector<TranslationObject>> languages;
    std::unordered_map<const Engine::Text*, KeyedText> goTexts;
};

TranslationState& State() {
    static TranslationState state;
    return state;
}

// Gives the path without extension, which ReadText takes separately: "German" with "_Main" becomes
// "Languages/German/German_Main".
std::string TablePath(const std::string& code, const char* suffix) {
    return "Languages/" + code + "/" + code + suffix;
}

// The entries of a table file, its errors logged; nothing if the file is missing or refused.
std::optional<std::vector<TableEntry>> ReadTable(const std::string& path, TableKind kind) {
    std::optional<std::string> text = Engine::Content::ReadText(path, kTableExtension);
    if (!text) return std::nullopt;
    TableParse parsed = ParseTranslationTable(*text, path + kTableExtension, kind);
    for (const std::string& error : parsed.errors) Engine::Log::Error(error);
    // A refused table counts as absent, but one whose lines were all rejected comes back as an
    // empty vector, so callers that need entries must test for both.
    if (parsed.refused) return std::nullopt;
    return std::move(parsed.entries);
}

// A country or accessory table of the language; a folder missing one uses English's.
std::vector<TableEntry> ReadSideTable(const std::string& code, const char* suffix, TableKind kind) {
    std::string path = TablePath(code, suffix);
    if (auto entries = ReadTable(path, kind)) return std::move(*entries);
    std::string fallback(TranslationService::kFallbackLanguage);
    // When the language is already English the same file is not tried twice. An existing but empty
    // side table is accepted above and does not lead here.
    if (code != fallback) {
        Engine::Log::Error(path + kTableExtension + " is missing or unreadable; the English table is used");
        if (auto entries = ReadTable(TablePath(fallback, suffix), kind)) return std::move(*entries);
    }
    Engine::Log::Error(TablePath(fallback, suffix) + kTableExtension + " is missing or unreadable");
    return {};
}

// The view points into the map and is valid only until the tables are next replaced. A missing key
// and an entry with an empty text both give an empty view.
std::string_view LookupMain(std::string_view key) {
    const auto& main = State().mainTranslations;
    auto it = main.find(key);
    return it == main.end() ? std::string_view{} : std::string_view(it->second);
}

// The text a label had before its first translation.
const std::string& KeyedTextOf(Engine::Text& label) {
    auto& goTexts = State().goTexts;
    auto it = goTexts.find(&label);
    // The address alone does not prove identity: an expired entry locks to null, fails the
    // comparison and is overwritten below with the new label's text.
    if (it != goTexts.end() && it->second.label.lock().get() == &label) return it->second.text;
    KeyedText& entry = goTexts[&label];
    entry.label = label.weak_from_this();
    entry.text = label.text;
    return entry.text;
}

// Keeps the map from growing with labels that no longer exist; a live label's entry must stay,
// since its keys may no longer be in its visible text.
void ForgetDestroyedLabels() {
    auto& goTexts = State().goTexts;
    for (auto it = goTexts.begin(); it != goTexts.end();) {
        if (it->second.label.expired())
            it = goTexts.erase(it);
        else
            ++it;
    }
}

}  // namespace

const std::string& TranslationService::LanguageCode() {
    return State().languageCode;
}

void TranslationService::SetLanguage(const std::string& requested) {
    // The copy is changed on fallback, and everything below, from the paths to the stored
    // preference, uses the code finally chosen.
    std::string code = requested;
    // The code becomes part of a path, so it is checked before any file is read; "../x" fails on
    // '.' and '/'.
    if (!IsTableKey(code, TableKind::Languages)) {
        Engine::Log::Warning("Language code \"" + code + "\" cannot name a language folder; English is used");
        code = std::string(kFallbackLanguage);
    }
    // The main table is read before the state is touched because it decides the final code; the
    // side tables must then come from that same language.
    std::optional<std::vector<TableEntry>> main = ReadTable(TablePath(code, "_Main"), TableKind::Main);
    if ((!main || main->empty()) && code != kFallbackLanguage) {
        Engine::Log::Warning("Language " + code + " has no texts; English is used");
        code = std::string(kFallbackLanguage);
        main = ReadTable(TablePath(code, "_Main"), TableKind::Main);
    }
    // An empty English table is only logged: the switch still completes, and lookups of main keys
    // then find nothing.
    if (!main || main->empty())
        Engine::Log::Error(TablePath(code, "_Main") + kTableExtension + " holds no texts");

    TranslationState& state = State();
    state.languageCode = code;

    state.mainTranslations.clear();
    if (main)
        for (TableEntry& e : *main) state.mainTranslations.emplace(std::move(e.key), std::move(e.text));

    state.countryTranslations.clear();
    for (TableEntry& e : ReadSideTable(code, "_Countries", TableKind::Countries))
        state.countryTranslations.emplace_back(std::move(e.key), std::move(e.text));
    // Stable, so countries with identical texts keep their file order.
    std::stable_sort(
        state.countryTranslations.begin(), state.countryTranslations.end(),
        [](const TranslationObject& a, const TranslationObject& b) { return a.CompareTo(b) < 0; });

    state.accessoryTranslations.clear();
    for (TableEntry& e : ReadSideTable(code, "_Accessories", TableKind::Accessories)) {
        // The key is copied because building the TranslationObject argument moves e.key out before
        // emplace creates the map's key; moving it twice would leave the map key without its text.
        std::string key = e.key;
        state.accessoryTranslations.emplace(std::move(key),
                                            TranslationObject(std::move(e.key), std::move(e.text)));
    }

    // Stores the code in use, not the one requested: asking for a language without texts saves
    // "English".
    Engine::Platform::Preferences().SetString("language", code);
}

void TranslationService::TranslateObjectAndChildren(Engine::Node& root) {
    ForgetDestroyedLabels();
    for (Engine::Node* node : Engine::FindAll(root, "#", false, false)) {
        auto* label = node->GetComponent<Engine::Text>();
        if (!label) {
            Engine::Log::Error("Translation object " + node->Name() + " has no text label");
            continue;
        }
        // Works on a copy, since replacement edits the string in place and the remembered keys are
        // needed again. A label first seen as "#Play" is translated from "#Play" after each
        // language change, whatever it shows by then.
        std::string text = KeyedTextOf(*label);
        // When no key was replaced the label is not written to and keeps the text it currently
        // shows.
        if (TranslateTextObjectInternal(text))
            label->SetText(std::move(text));
        else
            Engine::Log::Error("Translation for main object " + node->Name() + " is missing");
    }
}

std::string TranslationService::TranslateTextObject(std::string text) {
    // The result is dropped, so a text in which no key was replaced is not reported here.
    TranslateTextObjectInternal(text);
    return text;
}

bool TranslationService::TranslateTextObjectInternal(std::string& text) {
    KeyReplacement r = ReplaceKeys(text, LookupMain);
    // Reaching the limit is logged but does not turn the result to false: keys replaced before the
    // stop still count.
    if (r.stoppedAtLimit)
        Engine::Log::Error("Translation stopped at the limit of " + std::to_string(kMaxTranslatedBytes) +
                           " bytes or " + std::to_string(kMaxKeysPerText) + " keys in a text of language " +
                           State().languageCode);
    return r.replaced;
}

// Returns a copy, so the text stays usable after the language changes, unlike the view from
// LookupMain.
std::string TranslationService::GetTranslationObjectMain(std::string_view key, bool showError) {
    std::string_view text = LookupMain(key);
    if (text.empty() && showError)
        Engine::Log::Error("Translation for key " + std::string(key) + " is missing");
    return std::string(text);
}

std::string TranslationService::Translate(std::string_view key) {
    std::string text = GetTranslationObjectMain(key, true);
    // Emptiness is tested before the quotes come off, so only a missing or empty table entry falls
    // back to the key.
    return text.empty() ? std::string(key) : UnwrapQuotes(text);
}

TranslationObject TranslationService::GetAccessoryTranslation(const std::string& key) {
    const auto& accessories = State().accessoryTranslations;
    if (auto it = accessories.find(key); it != accessories.end()) return it->second;
    Engine::Log::Error("Translation for accessory " + key + " is missing");
    // The key doubles as the display text, so the caller gets something to show.
    return TranslationObject(key, key);
}

std::optional<TranslationObject> TranslationService::GetCountryTranslation(std::string_view key) {
    // A linear scan, because the list is sorted by display text and not by key.
    for (const TranslationObject& country : State().countryTranslations)
        if (country.key == key) return country;
    return std::nullopt;
}

const std::vector<TranslationObject>& TranslationService::CountryTranslations() {
    return State().countryTranslations;
}

const std::vector<TranslationObject>& TranslationService::Languages() {
    auto& languages = State().languages;
    if (languages) return *languages;
    // Filled before reading, so a failed read is also remembered and is not retried until Reset.
    languages.emplace();
    if (auto entries = ReadTable("Languages/Languages", TableKind::Languages))
        for (TableEntry& e : *entries) languages->emplace_back(std::move(e.key), std::move(e.text));
    else
        Engine::Log::Error(std::string("Languages/Languages") + kTableExtension +
                           " is missing or unreadable");
    // Guarantees at least one entry: with no usable list, English is offered under its own code.
    if (languages->empty())
        languages->emplace_back(std::string(kFallbackLanguage), std::string(kFallbackLanguage));
    return *languages;
}

std::string TranslationService::DetermineLocation() {
    // The callback accepts only keys in the current country table, so SetLanguage has to come
    // first; before it, every key is turned down.
    return GuessLocation(Engine::Platform::DeviceLanguage(), Engine::Platform::CultureName(),
                         [](std::string_view key) { return GetCountryTranslation(key).has_value(); });
}

void TranslationService::Reset() {
    // Destroys the language list, so a reference obtained from Languages() must not be used
    // afterwards. The stored "language" preference is left alone.
    State() = TranslationState{};
}

}  // namespace Wispmarsh
