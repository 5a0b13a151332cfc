// DesktopPreferenceStore: the preference store kept in one JSON file ("prefs.json" in the config folder).
//
// File layout (written sorted by key, 0600):
//   {"version": 1, "values": {"deaths": {"int": 3}, "language": {"text": "German"},
//                             "playerXP": {"float": 12.5}}}
// Floats that JSON cannot hold are written as the texts "NaN", "Infinity" and "-Infinity".
//
// When it is written: Save() writes at once. Every change marks the store dirty, and Flush(), which
// the frame loop calls once per frame, writes a dirty store when the last write is at least
// autoSaveInterval old (default 1 s), so a burst of changes costs one write. The destructor and
// Platform::Shutdown() write what is still pending. A failed automatic write is not retried every
// frame: the next change or an explicit Save() tries again. Every write is atomic (see AtomicFile.h).
//
// Reading is untrusted: a file over kMaxFileSize, not valid JSON, nested too deeply or not of the
// layout above is reported with a warning that names it, renamed to "prefs.json.corrupt-<UTC time>",
// and the store starts empty. A missing file is a fresh install and starts empty silently.
//
// Two processes sharing one file: the last writer wins; there is no locking.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/PreferenceStore.h"

namespace Engine {

class DesktopPreferenceStore final : public PreferenceStore {
public:
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;
    static constexpr const char* kFileName = "prefs.json";

    // Loads `file` at once (never throws; a bad file is moved aside as described above).
    explicit DesktopPreferenceStore(std::filesystem::path file);
    ~DesktopPreferenceStore() override;

    std::optional<PreferenceValue> Lookup(std::string_view key) const override;
    void Assign(std::string_view key, PreferenceValue value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override;
    void Flush() override;
    bool HasUnsavedChanges() const override;

    void SetAutoSaveInterval(std::chrono::milliseconds interval);
    const std::filesystem::path& FilePath() const { return _file; }

    // The file format on its own. Parse returns nothing and sets `error` for any content that is
    // not a well-formed store file.
    static std::optional<PreferenceEntries> Parse(std::string_view text, std::string& error);
    // Fails (returns nothing) only if the result would exceed kMaxFileSize.
    static std::optional<std::string> Serialize(const PreferenceEntries& entries);

private:
    void Load();
    void MoveAside(const std::string& reason);
    bool WriteLocked(std::string& warning);
    void MarkDirtyLocked();

    std::filesystem::path _file;
    mutable std::mutex _lock;
    PreferenceEntries _entries;
    bool _dirty = false;
    bool _autoSaveFailed = false;  // set by a failed Flush, cleared by the next change
    std::chrono::milliseconds _autoSaveInterval{1000};
    std::optional<std::chrono::steady_clock::time_point> _lastWrite;  // none: the first flush writes at once
};

}  // namespace Engine
