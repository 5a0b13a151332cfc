// TranslationService: the game in the player's language.
//
// Interface texts are written in content as keys ("#Play", "#Level 3"); the service replaces the
// keys in every label below a node by the texts of the current language, and code that composes
// texts asks it for single keys. It also holds the translated country names (the player's
// location, the country board) and accessory names.
//
// The texts are data under content/Languages/: "Languages/Languages" lists the offered languages
// ("code;display name", chooser order), and each language has a folder named by its code (the
// English name the device reports, "German") with three tables, "<code>_Main" (keys "#Play"),
// "<code>_Countries" (keys "US") and "<code>_Accessories" (accessory entry names), in the format
// of TranslationTable.h. English is the fallback and must be complete.
//
//   TranslationService::SetLanguage("German");                // loads the tables, stores "language"
//   TranslationService::TranslateObjectAndChildren(*game);    // every node whose name holds '#'
//   std::string level = TranslationService::Translate("#Level") + " " + std::to_string(n);
//
// A label's keyed text is remembered the first time it is translated, so a later language change
// starts again from its keys, not from the previous language's words. Failures follow the game's
// rule: log and fall back - a missing language folder gives English, a missing key stays visible
// as the key, a broken table line is reported with file and line and left out.
//
// Class-level state, main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localisation/TranslationObject.h"

namespace Engine {
class Node;
}

namespace Wispmarsh {

class TranslationService {
public:
    static constexpr std::string_view kFallbackLanguage = "English";

    // Code of the current language; empty until the first SetLanguage.
    static const std::string& LanguageCode();
    // Loads the three tables of the language (English if its folder is missing or holds no main
    // texts) and makes it current; stores the code used in the preference "language".
    static void SetLanguage(const std::string& code);

    // Translates every keyed label below root, hidden ones included.
    static void TranslateObjectAndChildren(Engine::Node& root);
    // The text with its keys replaced.
    static std::string TranslateTextObject(std::string text);
    // Replaces the keys in text; true if at least one was replaced.
    static bool TranslateTextObjectInternal(std::string& text);

    // The main-table text of a key as written in the table, or empty when it is missing (logged
    // as an error with showError).
    static std::string GetTranslationObjectMain(std::string_view key, bool showError);
    // For code that composes texts: the key's text ready to show (wrapping quotes taken off), or
    // the key itself, with an error logged, when the table lacks it.
    static std::string Translate(std::string_view key);

    // The accessory's display name; a missing one is a data error: logged, and the key is shown.
    static TranslationObject GetAccessoryTranslation(const std::string& key);
    // The first country entry with that key.
    static std::optional<TranslationObject> GetCountryTranslation(std::string_view key);
    // The countries of the current language, sorted by name.
    static const std::vector<TranslationObject>& CountryTranslations();

    // The offered languages (key = code, text = display name), read on first use and kept.
    static const std::vector<TranslationObject>& Languages();

    // The country key guessed from the device's language and culture (see LocationGuess.h).
    static std::string DetermineLocation();

    // Forgets the tables, the language list and the remembered label texts (tests, content reload).
    static void Reset();
};

}  // namespace Wispmarsh
