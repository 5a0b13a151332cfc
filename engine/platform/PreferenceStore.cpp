/*
 * Turns key/value lookups into typed reads and holds the in-memory store. The getters rest on the
 * virtual Lookup, so a store supplies one read method and shares the rule for defaults. Writes
 * arrive through Assign, where the in-memory store asks Acceptable first and leaves its map
 * untouched when the key or text is refused.
 */
#include "engine/platform/PreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"

namespace Engine {

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    const std::int32_t* held = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return held ? *held : defaultValue;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    // Kinds are not converted: after SetInt("deaths", 3), GetFloat("deaths", 1.5f) finds an
    // integer in the variant, get_if gives null and the result is 1.5.
    const float* held = value ? std::get_if<float>(&*value) : nullptr;
    return held ? *held : defaultValue;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    const std::string* held = value ? std::get_if<std::string>(&*value) : nullptr;
    // held points into the local value, so the text has to be copied out before the function
    // returns.
    return held ? *held : std::string(defaultValue);
}

bool PreferenceStore::Acceptable(std::string_view key, const PreferenceValue& value) {
    if (!Utf8IsValid(key)) {
        Log::Warning("Preference key refused: it is not valid UTF-8");
        return false;
    }
    if (const std::string* text = std::get_if<std::string>(&value); text && !Utf8IsValid(*text)) {
        Log::Warning("Preference \"" + std::string(key) + "\" not set: its text is not valid UTF-8");
        return false;
    }
    return true;
}

std::optional<PreferenceValue> MemoryPreferenceStore::Lookup(std::string_view key) const {
    auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    return it->second;
}

void MemoryPreferenceStore::Assign(std::string_view key, PreferenceValue value) {
    if (!Acceptable(key, value)) return;
    // Replaces the whole variant, so a key that held an integer can become a text.
    _entries.insert_or_assign(std::string(key), std::move(value));
}

bool MemoryPreferenceStore::HasKey(std::string_view key) const {
    return _entries.contains(key);
}

void MemoryPreferenceStore::DeleteKey(std::string_view key) {
    auto it = _entries.find(key);
    if (it != _entries.end()) _entries.erase(it);
}

void MemoryPreferenceStore::DeleteAll() {
    _entries.clear();
}

}  // namespace Engine
