#include "localisation/KeyScanner.h"

#include "engine/core/Utf8.h"

namespace Wispmarsh {
namespace {

// Byte offset just past the key that starts with the '#' at `hash`.
std::size_t KeyEnd(std::string_view text, std::size_t hash) {
    std::size_t i = hash + 1;
    while (i < text.size()) {
        Engine::Utf8CodePoint cp = Engine::Utf8Decode(text, i);
        if (cp.length == 0 || !IsKeyCharacter(cp.value)) break;
        i += cp.length;
    }
    return i;
}

// Every occurrence of key replaced by value; false (text unchanged) if the result would pass the limit.
bool ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
    std::size_t count = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size()))
        ++count;
    if (value.size() > key.size() && count * (value.size() - key.size()) > kMaxTranslatedBytes - text.size())
        return false;
    std::string out;
    out.reserve(text.size() + count * value.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
        out.append(text, from, at - from);
        out += value;
        from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
    return true;
}

}  // namespace

std::string UnwrapQuotes(std::string_view text) {
    if (!text.empty() && text.front() == '"') text.remove_prefix(1);
    if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
    }
    return out;
}

KeyReplacement ReplaceKeys(std::string& text, const KeyLookup& lookup) {
    KeyReplacement result;
    if (text.size() > kMaxTranslatedBytes) {
        result.stoppedAtLimit = true;
        return result;
    }
    std::size_t keysSeen = 0;
    for (std::size_t hash = text.find('#'); hash != std::string::npos;) {
        if (++keysSeen > kMaxKeysPerText) {
            result.stoppedAtLimit = true;
            break;
        }
        std::size_t end = KeyEnd(text, hash);
        std::string key = text.substr(hash, end - hash);
        std::string_view translation = key.size() > 1 ? lookup(key) : std::string_view{};
        if (!translation.empty()) {
            if (!ReplaceAll(text, key, UnwrapQuotes(translation))) {
                result.stoppedAtLimit = true;
                break;
            }
            result.replaced = true;
        }
        // One past the character that ended the key, counted in the text as it is now. A '#' is
        // never part of a longer UTF-8 sequence, so landing inside one finds no false key.
        if (end + 1 >= text.size()) break;
        hash = text.find('#', end + 1);
    }
    return result;
}

}  // namespace Wispmarsh
