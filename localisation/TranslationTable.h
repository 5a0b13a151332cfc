// TranslationTable: the reader of the language text files, one "key;text" entry per line.
//
// A table is UTF-8 text. Lines end with CR LF (a bare LF is taken too, and a leading byte-order
// mark, as spreadsheet programs write it, is skipped); empty lines are skipped. Every other line
// is split at ';': the first field is the key, the second the text, and anything after a second
// ';' is ignored, so a text never contains ';'.
//
// The files ship with the game but are read as untrusted input. A table larger than
// kMaxTableBytes is refused as a whole. A line that breaks the format (no ';', a key that is not
// one of its table's kind, a repeated key, malformed UTF-8, an overlong line) is reported as
// "<file>:<line>: <what is wrong>" and left out; the other lines are kept, so one typo costs one
// text, not the language. At most kMaxEntries entries are read.
//
//   TableParse parsed = ParseTranslationTable(text, "Languages/German/German_Main.txt", TableKind::Main);
//   for (const std::string& error : parsed.errors) Engine::Log::Error(error);
//   for (const TableEntry& entry : parsed.entries) main[entry.key] = entry.text;
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Wispmarsh {

// What the keys of a table are; each kind checks its keys.
enum class TableKind {
    Main,         // "#" and letters or digits: "#Level"
    Countries,    // two capital letters: "US"
    Accessories,  // the name of an accessory's entry in the accessory table: "Cap"
    Languages,    // a language code, which names its folder: "English"
};

struct TableEntry {
    std::string key;
    std::string text;
    int line = 0;  // 1-based line in the file
};

struct TableParse {
    std::vector<TableEntry> entries;  // in file order, keys unique
    std::vector<std::string> errors;  // each names the file and, where there is one, the line
    bool refused = false;             // the table was not read at all (too large)
};

// A whole table file; every language's is a few kilobytes.
inline constexpr std::size_t kMaxTableBytes = 512 * 1024;
// A line: a key and a text short enough for a phone button or a message box.
inline constexpr std::size_t kMaxLineBytes = 2048;
// Entries of one table: the main texts, about 250 countries, the accessories.
inline constexpr std::size_t kMaxEntries = 4096;
// A language code names a folder and is stored in the preferences.
inline constexpr std::size_t kMaxLanguageCodeBytes = 64;

TableParse ParseTranslationTable(std::string_view text, const std::string& fileName, TableKind kind);

// Whether `key` is a well-formed key of that kind of table.
bool IsTableKey(std::string_view key, TableKind kind);

}  // namespace Wispmarsh
