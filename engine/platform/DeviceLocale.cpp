/*
 * Turns a POSIX locale name into an English language name and a culture name. DesktopLocale passes
 * the first non-empty variable to ParseLocale, which strips modifier and codeset, splits off the
 * territory and looks the language up in a sorted table. Nothing is cached, so each request for a
 * name queries the environment lookup again.
 */
#include "engine/platform/DeviceLocale.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Engine {
namespace {

// Both views point at string literals, so a name returned from the table stays valid for the whole
// run. The array size must match the number of rows: spare empty rows at the end would break the
// sort order.
struct LanguageCode {
    std::string_view code;
    std::string_view name;
};

// The languages the game knows by name, with the codes locales use for them (old codes included:
// "iw", "in", "no"), sorted by code. Serbian, Croatian and Bosnian share one name, as the game treats them as
// one.
constexpr std::array<LanguageCode, 47> kLanguages{{
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"be", "Belarusian"},    {"bg", "Bulgarian"},
    {"bs", "SerboCroatian"}, {"ca", "Catalan"},       {"cs", "Czech"},         {"da", "Danish"},
    {"de", "German"},        {"el", "Greek"},         {"en", "English"},       {"es", "Spanish"},
    {"et", "Estonian"},      {"eu", "Basque"},        {"fi", "Finnish"},       {"fo", "Faroese"},
    {"fr", "French"},        {"he", "Hebrew"},        {"hr", "SerboCroatian"}, {"hu", "Hungarian"},
    {"id", "Indonesian"},    {"in", "Indonesian"},    {"is", "Icelandic"},     {"it", "Italian"},
    {"iw", "Hebrew"},        {"ja", "Japanese"},      {"ko", "Korean"},        {"lt", "Lithuanian"},
    {"lv", "Latvian"},       {"nb", "Norwegian"},     {"nl", "Dutch"},         {"nn", "Norwegian"},
    {"no", "Norwegian"},     {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
    {"ru", "Russian"},       {"sh", "SerboCroatian"}, {"sk", "Slovak"},        {"sl", "Slovenian"},
    {"sr", "SerboCroatian"}, {"sv", "Swedish"},       {"th", "Thai"},          {"tr", "Turkish"},
    {"uk", "Ukrainian"},     {"vi", "Vietnamese"},    {"zh", "Chinese"},
}};

// Plain comparisons do not depend on the C locale and accept negative char values, unlike
// std::isalpha.
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True for an empty text, so callers test the length as well.
bool AllOf(std::string_view s, bool (*test)(char)) {
    return std::all_of(s.begin(), s.end(), test);
}

}  // namespace

std::string_view LanguageNameForIsoCode(std::string_view code) {
    auto it = std::lower_bound(kLanguages.begin(), kLanguages.end(), code,
                               [](const LanguageCode& entry, std::string_view c) { return entry.code < c; });
    // lower_bound only finds the first code not below the one sought: "xx" lands on "zh", so
    // equality must be tested.
    if (it != kLanguages.end() && it->code == code) return it->name;
    return "Unknown";
}

LocaleInfo ParseLocale(std::string_view text) {
    if (text.empty()) return {"English", "en-US"};
    std::string_view modifier;
    // The modifier comes last in the name and must be taken before the codeset cut, which would
    // discard it. "de_DE.UTF-8@euro" becomes "de_DE.UTF-8", then "de_DE".
    if (auto at = text.find('@'); at != std::string_view::npos) {
        modifier = text.substr(at + 1);
        text = text.substr(0, at);
    }
    if (auto dot = text.find('.'); dot != std::string_view::npos) text = text.substr(0, dot);
    // Tested after the cuts, so "C.UTF-8" counts as well.
    if (text == "C" || text == "POSIX") return {"English", "en-US"};

    std::string_view language = text;
    std::string_view territory;
    if (auto sep = text.find_first_of("_-"); sep != std::string_view::npos) {
        language = text.substr(0, sep);
        territory = text.substr(sep + 1);
    }
    // Three-letter codes pass even without a table row: "fil" gives "Unknown" with the culture
    // "fil".
    if (language.size() < 2 || language.size() > 3 || !AllOf(language, IsAsciiLetter)) return {"Unknown", ""};

    std::string culture;
    for (char c : language) culture += Lower(c);
    LocaleInfo info{std::string(LanguageNameForIsoCode(culture)), {}};
    // The script must precede the territory: "sr_RS.UTF-8@latin" grows from "sr" to "sr-Latn" to
    // "sr-Latn-RS". Other modifiers add nothing.
    if (modifier == "latin")
        culture += "-Latn";
    else if (modifier == "cyrillic")
        culture += "-Cyrl";
    // A territory is two letters or a three-digit region ("es_419"); anything else is dropped.
    if (territory.size() == 2 && AllOf(territory, IsAsciiLetter)) {
        culture += '-';
        for (char c : territory) culture += Upper(c);
    } else if (territory.size() == 3 && AllOf(territory, IsAsciiDigit)) {
        culture += '-';
        culture += territory;
    }
    info.culture = std::move(culture);
    return info;
}

DesktopLocale::DesktopLocale(EnvironmentLookup env) : _env(std::move(env)) {}

LocaleInfo DesktopLocale::Current() const {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = _env(name);
        // The first non-empty value decides even if it cannot be parsed; later variables are then
        // not consulted.
        if (!value.empty()) return ParseLocale(value);
    }
    return ParseLocale("");
}

std::string DesktopLocale::LanguageName() const {
    return Current().language;
}
std::string DesktopLocale::CultureName() const {
    return Current().culture;
}

}  // namespace Engine
