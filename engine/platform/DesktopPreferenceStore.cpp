/*
 * Holds typed preferences in a map and mirrors them to one JSON file. Construction clears stale
 * temporary files and loads: Parse checks the text, and either the map takes the result or the
 * file is moved aside. Lookups and changes work on the map under one mutex, and a change that
 * alters it sets the dirty flag. Flush and the destructor act on that flag, while Save writes
 * regardless. Both ways of saving end in WriteLocked, which clears the flag once the file has been
 * replaced.
 */
#include "engine/platform/DesktopPreferenceStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"
#include "engine/platform/Folders.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

// Serialize writes this number and Parse demands it. Raising it alone makes Load move every file
// with the old number aside and start empty.
constexpr int kFormatVersion = 1;
// The layout needs three levels (file, values, one value); anything deeper is not ours, and
// refusing it early keeps a hostile file from building a huge nested tree.
constexpr std::size_t kMaxDepth = 4;

// Checks syntax and depth without building anything.
class Validator : public nlohmann::json_sax<Json> {
public:
    std::string error;

    // Returning true lets the parser go on; the first false from a callback ends sax_parse with
    // false.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Keep "parse error at line L, column C: ..." and drop the echo of the file's bytes.
        std::string_view what = e.what();
        // The library's message starts with a tag in square brackets, which goes first. If "; last
        // read" is not found, npos makes substr keep the whole rest.
        if (auto end = what.find("] "); what.starts_with("[") && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        error = std::string(what.substr(0, what.find("; last read")));
        return false;
    }

private:
    bool Enter() {
        // Objects and arrays count alike. A well-formed store reaches depth 3 and a fourth level
        // still passes here; a fifth makes the test 5 <= 4 and stops the parse.
        if (++_depth <= kMaxDepth) return true;
        error = "nested more than " + std::to_string(kMaxDepth) + " levels deep";
        return false;
    }
    bool Leave() {
        --_depth;
        return true;
    }
    std::size_t _depth = 0;
};

// For messages: a key from the file, cut short and with control characters shown as '?'.
std::string Quoted(std::string_view key) {
    std::string out = "\"";
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be taken for control characters.
    for (char c : key.substr(0, 64)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out + (key.size() > 64 ? "...\"" : "\"");
}

// Reads back what WriteFloat produces: a JSON number or one of three exact texts. When it returns
// false, out has not been touched.
bool ReadFloat(const Json& v, float& out) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "NaN")
            out = std::numeric_limits<float>::quiet_NaN();
        else if (s == "Infinity")
            out = std::numeric_limits<float>::infinity();
        else if (s == "-Infinity")
            out = -std::numeric_limits<float>::infinity();
        else
            return false;
        return true;
    }
    if (!v.is_number()) return false;
    double d = v.get<double>();
    // The range is tested in double, before the cast, because converting a double beyond float
    // range is undefined. 1e39 is refused here; 0.1 passes and is rounded to a float.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// The library prints NaN and infinities as null, which ReadFloat refuses, so they become texts.
// Widening to double is exact: 0.1f is printed as 0.10000000149011612 and casts back to 0.1f.
Json WriteFloat(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    return static_cast<double>(f);  // printed shortest-exact, so it reads back as the same float
}

// The result is 16 characters without separators that trouble file names, and fits the 32-byte
// buffer. It resolves whole seconds only, so MoveAside adds a number when a name is taken.
std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

}  // namespace

// The checks run from cheap to detailed, and the first failure rejects the whole text, so a caller
// never gets part of the entries. Members of the top level other than "version" and "values" are
// ignored, and the next save drops them.
std::optional<PreferenceEntries> DesktopPreferenceStore::Parse(std::string_view text, std::string& error) {
    if (text.size() > kMaxFileSize) {
        error = "larger than " + std::to_string(kMaxFileSize) + " bytes";
        return std::nullopt;
    }
    Validator validator;
    // This pass must come before Json::parse, which builds the tree and has no depth limit of its
    // own here.
    if (!Json::sax_parse(text, &validator)) {
        error = validator.error.empty() ? "not valid JSON" : validator.error;
        return std::nullopt;
    }
    // The last argument turns exceptions off, so a failure shows up as a discarded value.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        error = "the top level is not an object";
        return std::nullopt;
    }
    auto version = root.find("version");
    // A whole number is required: 1 passes, while 1.0 is stored as a floating-point value and is
    // refused.
    if (version == root.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kFormatVersion) {
        error = "\"version\" is missing or not " + std::to_string(kFormatVersion);
        return std::nullopt;
    }
    auto values = root.find("values");
    if (values == root.end() || !values->is_object()) {
        error = "\"values\" is missing or not an object";
        return std::nullopt;
    }
    PreferenceEntries entries;
    for (auto it = values->begin(); it != values->end(); ++it) {
        const std::string& key = it.key();
        const Json& entry = it.value();
        // The size test also protects the begin() calls below, which need an existing member. Both
        // {} and {"int": 3, "float": 1.0} are refused.
        if (!entry.is_object() || entry.size() != 1) {
            error =
                "value " + Quoted(key) + " is not an object with exactly one of \"int\", \"float\", \"text\"";
            return std::nullopt;
        }
        const std::string& kind = entry.begin().key();
        const Json& v = entry.begin().value();
        if (kind == "int") {
            // The library parses non-negative integers as unsigned and negative ones as signed, so
            // each is compared in its own type. 2147483647 passes by the second branch,
            // -2147483648 by the first, and 2147483648 by neither. Read as signed,
            // 18446744073709551615 would wrap to -1 and seem to fit.
            bool fits = (v.is_number_integer() && !v.is_number_unsigned() &&
                         v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                         v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) ||
                        (v.is_number_unsigned() &&
                         v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max());
            if (!fits) {
                error = "value " + Quoted(key) + ": \"int\" is not a 32-bit integer";
                return std::nullopt;
            }
            entries.emplace(key, static_cast<std::int32_t>(v.get<std::int64_t>()));
        } else if (kind == "float") {
            float f = 0.0f;
            if (!ReadFloat(v, f)) {
                error = "value " + Quoted(key) + ": \"float\" is not a number in float range";
                return std::nullopt;
            }
            entries.emplace(key, f);
        } else if (kind == "text") {
            if (!v.is_string()) {
                error = "value " + Quoted(key) + ": \"text\" is not a string";
                return std::nullopt;
            }
            entries.emplace(key, v.get<std::string>());
        } else {
            error = "value " + Quoted(key) + " has the unknown kind " + Quoted(kind);
            return std::nullopt;
        }
    }
    return entries;
}

std::optional<std::string> DesktopPreferenceStore::Serialize(const PreferenceEntries& entries) {
    Json values = Json::object();
    for (const auto& [key, value] : entries) {
        // The kind is stored beside the value so that Parse restores the same type, even for an
        // integer 3 and a float 3.0. The double braces build an object with one member, such as
        // {"int": 3}.
        if (const auto* i = std::get_if<std::int32_t>(&value))
            values[key] = {{"int", *i}};
        else if (const auto* f = std::get_if<float>(&value))
            values[key] = {{"float", WriteFloat(*f)}};
        else
            values[key] = {{"text", std::get<std::string>(value)}};
    }
    Json root = {{"version", kFormatVersion}, {"values", std::move(values)}};
    std::string text;
    try {
        text = root.dump(2) + "\n";
    } catch (const Json::exception&) {
        return std::nullopt;  // only invalid UTF-8, which Assign never lets in
    }
    // Load and Parse apply the same limit, so an oversized file is never written only to be
    // refused at the next start. The indentation and final newline count too.
    if (text.size() > kMaxFileSize) return std::nullopt;
    return text;
}

DesktopPreferenceStore::DesktopPreferenceStore(std::filesystem::path file) : _file(std::move(file)) {
    // What a save that was killed half way left behind.
    RemoveStaleTemporaryFiles(_file);
    // No lock is needed, as no other thread can know the object yet. Loading leaves _dirty false,
    // so nothing is written until a change or an explicit Save.
    Load();
}

DesktopPreferenceStore::~DesktopPreferenceStore() {
    // The flag is still set after a failed automatic save, so this makes one last attempt. The two
    // calls lock the mutex one after the other; it must not be held around them.
    if (HasUnsavedChanges()) Save();
}

void DesktopPreferenceStore::Load() {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) MoveAside(std::string("cannot be read (") + std::strerror(errno) + ")");
        return;
    }
    struct stat info {};
    // Asking the descriptor and not the path makes the answer hold for the very file that is read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        MoveAside("is not a regular file");
        return;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileSize) {
        ::close(fd);
        MoveAside("is larger than " + std::to_string(kMaxFileSize) + " bytes");
        return;
    }
    // Read at most one byte past the limit, whatever the size said (the file may be growing).
    std::string text(kMaxFileSize + 1, '\0');
    std::size_t got = 0;
    // Kept apart from errno, which the close below may overwrite before the message is built.
    int readError = 0;
    // A read may deliver less than asked, so the loop goes on until end of file, an error or a
    // full buffer. A file that grew fills all 1048577 bytes, and Parse then refuses it by size.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (readError != 0) {
        MoveAside(std::string("cannot be read (") + std::strerror(readError) + ")");
        return;
    }
    // Cuts off the unused zero bytes, which would otherwise reach the parser as content.
    text.resize(got);
    std::string error;
    std::optional<PreferenceEntries> entries = Parse(text, error);
    if (!entries) {
        MoveAside("is not valid (" + error + ")");
        return;
    }
    _entries = std::move(*entries);
}

// Leaves _entries alone: Load calls it before filling the map, which is what makes the store start
// empty.
void DesktopPreferenceStore::MoveAside(const std::string& reason) {
    std::string base = _file.string() + ".corrupt-" + UtcStamp();
    std::string aside = base;
    // rename replaces an existing target, so a free name is sought first: the plain one, then "-2"
    // up to "-99". symlink_status does not follow links, so a dangling link counts as taken.
    for (int n = 2;
         n < 100 && std::filesystem::symlink_status(aside).type() != std::filesystem::file_type::not_found;
         ++n)
        aside = base + "-" + std::to_string(n);
    std::string message = "Preferences file " + _file.string() + " " + reason;
    if (::rename(_file.c_str(), aside.c_str()) == 0)
        message += "; moved it to " + aside + " and started with empty preferences";
    else
        message += std::string("; could not move it aside (") + std::strerror(errno) +
                   "), started with empty preferences that will replace it on the next save";
    Log::Warning(message);
}

std::optional<PreferenceValue> DesktopPreferenceStore::Lookup(std::string_view key) const {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    // Hands out a copy, which stays valid when another thread changes the map after the lock is
    // released.
    return it->second;
}

void DesktopPreferenceStore::Assign(std::string_view key, PreferenceValue value) {
    if (!Acceptable(key, value)) return;
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _entries.find(key);
    if (it != _entries.end()) {
        // Values of different kinds are unequal, so replacing the integer 3 with the float 3.0
        // counts as a change.
        if (it->second == value) return;  // setting the same value every frame must not rewrite the file
        it->second = std::move(value);
    } else {
        _entries.emplace(std::string(key), std::move(value));
    }
    MarkDirtyLocked();
}

bool DesktopPreferenceStore::HasKey(std::string_view key) const {
    std::lock_guard<std::mutex> guard(_lock);
    return _entries.contains(key);
}

void DesktopPreferenceStore::DeleteKey(std::string_view key) {
    std::lock_guard<std::mutex> guard(_lock);
    auto it = _entries.find(key);
    // Removing a key that is not there leaves the store clean and causes no write.
    if (it == _entries.end()) return;
    _entries.erase(it);
    MarkDirtyLocked();
}

void DesktopPreferenceStore::DeleteAll() {
    std::lock_guard<std::mutex> guard(_lock);
    if (_entries.empty()) return;
    _entries.clear();
    MarkDirtyLocked();
}

// Call with _lock held. Clearing _autoSaveFailed lets the next Flush try again after a failure.
void DesktopPreferenceStore::MarkDirtyLocked() {
    _dirty = true;
    _autoSaveFailed = false;
}

bool DesktopPreferenceStore::Save() {
    std::string warning;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(_lock);
        ok = WriteLocked(warning);
    }
    if (!ok) Log::Warning(warning);  // outside the lock: a log listener may read preferences
    return ok;
}

void DesktopPreferenceStore::Flush() {
    std::string warning;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_dirty || _autoSaveFailed) return;
        // With the default interval, a write at 10.0 s holds back changes made at 10.2 s and 10.7
        // s until the first flush from 11.0 s on, which writes both. The steady clock is
        // unaffected by changes to the system time.
        if (_lastWrite && std::chrono::steady_clock::now() - *_lastWrite < _autoSaveInterval) return;
        if (WriteLocked(warning)) return;
        _autoSaveFailed = true;
    }
    // Reached only after a failed write, and placed after the block so that the lock is free while
    // logging.
    Log::Warning(warning);
}

bool DesktopPreferenceStore::HasUnsavedChanges() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _dirty;
}

void DesktopPreferenceStore::SetAutoSaveInterval(std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> guard(_lock);
    _autoSaveInterval = interval;
}

bool DesktopPreferenceStore::WriteLocked(std::string& warning) {
    // Set before the attempt, so failed writes and explicit saves also start a new interval for
    // Flush.
    _lastWrite = std::chrono::steady_clock::now();
    std::optional<std::string> text = Serialize(_entries);
    if (!text) {
        warning = "Preferences not saved to " + _file.string() + ": they would be larger than " +
                  std::to_string(kMaxFileSize) + " bytes";
        return false;
    }
    std::string error;
    std::filesystem::path folder = _file.parent_path();
    // A bare file name has an empty parent and needs no folder. If making the folder fails, the
    // write is skipped and error keeps the folder's reason.
    if ((!folder.empty() && !EnsurePrivateFolder(folder, error)) ||
        !WriteFileAtomically(_file, *text, error)) {
        warning = "Preferences not saved to " + _file.string() + ": " + error;
        return false;
    }
    // Reached only on success, so a failure leaves the changes pending. The caller's lock spans
    // the whole write, so no change can slip in after Serialize and be marked as saved.
    _dirty = false;
    return true;
}

}  // namespace Engine
