// KeyScanner: finds the translation keys in a text and replaces them by their translations.
//
// A key is a '#' and the longest run of letters and digits after it, so "#Level 3" holds the key
// "#Level" and "#Level3" the key "#Level3". Each key found is looked up; a non-empty translation
// is unwrapped (UnwrapQuotes) and replaces every occurrence of the key in the text. Scanning goes
// on one past the character that ended the key, in the text as it is after the replacement.
//
// Tables and interface texts are untrusted: a translation may hold keys itself, even its own, so
// the text is held to kMaxTranslatedBytes and at most kMaxKeysPerText keys are looked at; past
// either limit the scan stops and reports it. A label needs a few hundred bytes and keys; the
// limits keep the worst text at a few million byte steps.
//
//   std::string text = "#Level 3";
//   KeyReplacement r = ReplaceKeys(text, [&](std::string_view key) { return Lookup(key); });
//   // text == "Level 3", r.replaced
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Wispmarsh {

// Letters and numbers in the Unicode sense (the letter and number blocks of the living scripts).
bool IsKeyCharacter(char32_t c);

// One leading and one trailing '"' removed, then every "" turned into ".
std::string UnwrapQuotes(std::string_view text);

inline constexpr std::size_t kMaxTranslatedBytes = 16 * 1024;
inline constexpr std::size_t kMaxKeysPerText = 256;

struct KeyReplacement {
    bool replaced = false;        // at least one key was replaced
    bool stoppedAtLimit = false;  // the text or the key count reached its limit; the rest is as it was
};

// The lookup returns the raw table text of a key, or an empty text when the key is missing.
using KeyLookup = std::function<std::string_view(std::string_view key)>;

KeyReplacement ReplaceKeys(std::string& text, const KeyLookup& lookup);

}  // namespace Wispmarsh
