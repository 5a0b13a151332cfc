// TranslationObject: one translated item of a list - a country, an accessory, an offered language.
//
// `key` is what the game stores ("US", "Cap", "German"), `text` what the player reads. Lists of
// them are ordered by the text (CompareTo), as the player reads them.
//
//   std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.CompareTo(b) < 0; });
#pragma once

#include <string>

namespace Wispmarsh {

class TranslationObject {
public:
    std::string key;
    std::string text;
    std::string text2;  // a second text; no table of this game fills it

    TranslationObject() = default;
    TranslationObject(std::string key, std::string text, std::string text2 = {})
        : key(std::move(key)), text(std::move(text)), text2(std::move(text2)) {}

    // Compares the texts (CompareText): negative, 0 or positive.
    int CompareTo(const TranslationObject& other) const;

    bool operator==(const TranslationObject&) const = default;
};

}  // namespace Wispmarsh
