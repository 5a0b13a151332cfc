// LocationGuess: the player's country guessed from the device's language and culture, for a
// player who has not chosen a location.
//
// A language spoken mainly in one country gives that country ("Catalan" -> "ES", "Danish" ->
// "DK"). For the others (English, German, Spanish, French, Portuguese, Chinese, ...) the culture
// decides: its last two characters when the country table knows them ("en-AU" -> "AU"), else "SR"
// for a Serbian culture ("sr-Latn"), else "US".
//
//   std::string key = GuessLocation("English", "en-AU", [&](std::string_view k) { return Has(k); });
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Wispmarsh {

// The country of a language spoken mainly in one country, or an empty view.
std::string_view CountryOfLanguage(std::string_view languageName);

// hasCountry tells whether the country table has an entry with that key.
std::string GuessLocation(std::string_view languageName, std::string_view cultureName,
                          const std::function<bool(std::string_view)>& hasCountry);

}  // namespace Wispmarsh
