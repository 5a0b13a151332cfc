/*
 * Guesses a country in falling order of preference: a fixed language table, the end of the culture
 * name, then a default. The language wins over the culture, so "Dutch" with "nl-BE" gives "NL".
 */
#include "localisation/LocationGuess.h"

#include <array>
#include <utility>

namespace Wispmarsh {
namespace {

// By the device's language name (DeviceLocale's English names).
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kCountryOfLanguage{{
    {"Basque", "ES"},    {"Belarusian", "BY"}, {"Bulgarian", "BG"},  {"Catalan", "ES"},
    {"Czech", "CZ"},     {"Danish", "DK"},     {"Dutch", "NL"},      {"Estonian", "EE"},
    {"Faroese", "DK"},   {"Finnish", "FI"},    {"Greek", "GR"},      {"Hebrew", "IL"},
    {"Hungarian", "HU"}, {"Icelandic", "IS"},  {"Indonesian", "ID"}, {"Italian", "IT"},
    {"Japanese", "JP"},  {"Korean", "KR"},     {"Latvian", "LV"},    {"Lithuanian", "LT"},
    {"Norwegian", "NO"}, {"Polish", "PL"},     {"Romanian", "RO"},   {"Russian", "RU"},
    {"Slovak", "SK"},    {"Slovenian", "SI"},  {"Swedish", "SE"},    {"Thai", "TH"},
    {"Turkish", "TR"},   {"Ukrainian", "UA"},  {"Vietnamese", "VN"},
}};

}  // namespace

// The match is exact, including case. The returned view points into the constant table, so it
// stays valid after the call.
std::string_view CountryOfLanguage(std::string_view languageName) {
    for (const auto& [language, country] : kCountryOfLanguage)
        if (language == languageName) return country;
    return {};
}

std::string GuessLocation(std::string_view languageName, std::string_view cultureName,
                          const std::function<bool(std::string_view)>& hasCountry) {
    if (std::string_view country = CountryOfLanguage(languageName); !country.empty())
        return std::string(country);
    // Guards the subtraction below, which would wrap for a name shorter than two characters.
    if (cultureName.size() < 2) return "US";
    std::string_view tail = cultureName.substr(cultureName.size() - 2);
    // An empty hasCountry is allowed and counts as knowing no country, so "en-AU" then ends as
    // "US".
    if (hasCountry && hasCountry(tail)) return std::string(tail);
    return cultureName.find("sr-") != std::string_view::npos ? "SR" : "US";
}

}  // namespace Wispmarsh
