/*
 * Turns the text of a language file into entries and error messages, and decides which keys each
 * kind of table allows. Parsing walks the text line by line, and a line must pass the size,
 * encoding, separator, key, control character and duplicate checks in that order before it becomes
 * an entry. A failed check costs that line only, while an oversized file or a full table ends the
 * reading. The key check also serves callers outside the parser.
 */
#include "localisation/TranslationTable.h"

#include <unordered_map>

#include "engine/core/Utf8.h"
#include "localisation/KeyScanner.h"

namespace Wispmarsh {
namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Tabs are fine in a text; any other control character means the file is broken.
bool HasControlCharacter(std::string_view text) {
    for (char c : text) {
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed and would pass for control characters.
        auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
    }
    return false;
}

bool IsMainKey(std::string_view key) {
    // A lone '#' is no key; at least one character must follow it.
    if (key.size() < 2 || key[0] != '#') return false;
    for (std::size_t i = 1; i < key.size();) {
        Engine::Utf8CodePoint cp = Engine::Utf8Decode(key, i);
        // Length 0 marks bytes that do not decode. Rejecting them also keeps the loop moving, as i
        // would otherwise stand still.
        if (cp.length == 0 || !IsKeyCharacter(cp.value)) return false;
        i += cp.length;
    }
    return true;
}

// Each wording completes the message "expected ..., found ..." and has to match the rule in
// IsTableKey.
const char* KindWording(TableKind kind) {
    switch (kind) {
        case TableKind::Main:
            return "a key of '#' and letters or digits";
        case TableKind::Countries:
            return "a country key of two capital letters";
        case TableKind::Accessories:
            return "an accessory name without surrounding spaces";
        case TableKind::Languages:
            return "a language code of letters, digits, '-' or '_'";
    }
    return "a key";
}

}  // namespace

bool IsTableKey(std::string_view key, TableKind kind) {
    switch (kind) {
        case TableKind::Main:
            return IsMainKey(key);
        case TableKind::Countries:
            return key.size() == 2 && key[0] >= 'A' && key[0] <= 'Z' && key[1] >= 'A' && key[1] <= 'Z';
        case TableKind::Accessories:
            // Only spaces at the ends are refused; spaces inside a name are allowed.
            return !key.empty() && key.front() != ' ' && key.back() != ' ' && !HasControlCharacter(key);
        case TableKind::Languages:
            if (key.empty() || key.size() > kMaxLanguageCodeBytes) return false;
            // With '/' and '.' excluded, a code is always a single path component.
            for (char c : key)
                if (!IsAsciiLetterOrDigit(c) && c != '-' && c != '_') return false;
            return true;
    }
    return false;
}

TableParse ParseTranslationTable(std::string_view text, const std::string& fileName, TableKind kind) {
    TableParse out;
    if (text.size() > kMaxTableBytes) {
        out.refused = true;
        out.errors.push_back(fileName + ": refused: " + std::to_string(text.size()) +
                             " bytes, a table may hold at most " + std::to_string(kMaxTableBytes));
        return out;
    }
    // Left in place, the mark would become part of the first key and that line would be rejected.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::unordered_map<std::string, int> lineOfKey;
    auto fail = [&](int line, const std::string& what) {
        out.errors.push_back(fileName + ":" + std::to_string(line) + ": " + what);
    };

    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Counted before any line is skipped, so blank lines count and reported numbers match an
        // editor's.
        ++lineNumber;
        std::size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without a line feed is still read; pos then reaches the end and stops the
        // loop.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        // Comes after the blank-line skip, so empty lines behind the last permitted entry raise no
        // error. Only accepted entries count towards the limit.
        if (out.entries.size() >= kMaxEntries) {
            fail(lineNumber, "more than " + std::to_string(kMaxEntries) + " entries; the rest is left out");
            break;
        }
        if (line.size() > kMaxLineBytes) {
            fail(lineNumber, "a line of at most " + std::to_string(kMaxLineBytes) +
                                 " bytes expected, found " + std::to_string(line.size()));
            continue;
        }
        // Checked before the key is quoted in a message, so the messages below repeat only
        // well-formed text.
        if (!Engine::Utf8IsValid(line)) {
            fail(lineNumber, "malformed UTF-8");
            continue;
        }
        std::size_t split = line.find(';');
        if (split == std::string_view::npos) {
            fail(lineNumber, "expected \"key;text\", found no ';'");
            continue;
        }
        std::string_view key = line.substr(0, split);
        std::string_view rest = line.substr(split + 1);
        // Without a second ';' find gives npos and the whole rest is taken. "US;USA;note" yields
        // "USA", and "US;" yields an empty text, which is accepted.
        std::string_view value = rest.substr(0, rest.find(';'));
        if (!IsTableKey(key, kind)) {
            fail(lineNumber,
                 std::string("expected ") + KindWording(kind) + ", found \"" + std::string(key) + "\"");
            continue;
        }
        if (HasControlCharacter(value)) {
            fail(lineNumber, "the text of " + std::string(key) + " holds a control character");
            continue;
        }
        // A key is registered only after the other checks, so a rejected line does not block a
        // later correct one. Among valid repeats the first wins, and its line number goes into the
        // message.
        auto [it, inserted] = lineOfKey.emplace(std::string(key), lineNumber);
        if (!inserted) {
            fail(lineNumber, "the key " + std::string(key) + " is already on line " +
                                 std::to_string(it->second) + "; this line is left out");
            continue;
        }
        out.entries.push_back({std::string(key), std::string(value), lineNumber});
    }
    return out;
}

}  // namespace Wispmarsh
