#include "engine/platform/PreferenceStore.h"

#include "engine/core/Log.h"

namespace Engine {

std::int32_t PreferenceStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    const std::int32_t* held = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return held ? *held : defaultValue;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    const float* held = value ? std::get_if<float>(&*value) : nullptr;
    return held ? *held : defaultValue;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::optional<PreferenceValue> value = Lookup(key);
    const std::string* held = value ? std::get_if<std::string>(&*value) : nullptr;
    return held ? *held : std::string(defaultValue);
}

bool PreferenceStore::Acceptable(std::string_view key, const PreferenceValue& value) {
    if (!IsValidUtf8(key)) {
        Log::Warning("Preference key refused: it is not valid UTF-8");
        return false;
    }
    if (const std::string* text = std::get_if<std::string>(&value); text && !IsValidUtf8(*text)) {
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

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length) return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += length;
    }
    return true;
}

}  // namespace Engine
