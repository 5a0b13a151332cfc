// PreferenceStore: the key/value store for the player's small choices ("language", "deaths", ...).
//
// Each key holds one kind of value: a 32-bit integer, a float or a text. Reading a key as another
// kind than it holds returns the default, exactly as reading a missing key does. Setting a key
// replaces its value and its kind. Keys are arbitrary UTF-8 text.
//
// Implementations decide where the values live; the desktop one is DesktopPreferenceStore.
// MemoryPreferenceStore keeps them in memory only (for tests of game code).
//
//   auto& prefs = Engine::Platform::Preferences();
//   prefs.SetInt("deaths", prefs.GetInt("deaths") + 1);
//   prefs.Save();
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Engine {

using PreferenceValue = std::variant<std::int32_t, float, std::string>;
using PreferenceEntries = std::map<std::string, PreferenceValue, std::less<>>;

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, std::int32_t value) { Assign(key, PreferenceValue(value)); }
    void SetFloat(std::string_view key, float value) { Assign(key, PreferenceValue(value)); }
    void SetString(std::string_view key, std::string_view value) {
        Assign(key, PreferenceValue(std::string(value)));
    }

    virtual std::optional<PreferenceValue> Lookup(std::string_view key) const = 0;
    // Invalid UTF-8 in a key or text is refused with a warning (the store could not write it).
    virtual void Assign(std::string_view key, PreferenceValue value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;

    // Writes every value now; false (with a warning) if that failed. Values stay in memory either way.
    virtual bool Save() = 0;
    // Called by the frame loop once per frame: writes pending changes when the store's policy says so.
    virtual void Flush() = 0;
    virtual bool HasUnsavedChanges() const = 0;

protected:
    // For Assign: false (after a warning) if the key or text cannot be stored.
    static bool Acceptable(std::string_view key, const PreferenceValue& value);
};

class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<PreferenceValue> Lookup(std::string_view key) const override;
    void Assign(std::string_view key, PreferenceValue value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override { return true; }
    void Flush() override {}
    bool HasUnsavedChanges() const override { return false; }

private:
    PreferenceEntries _entries;
};

}  // namespace Engine
