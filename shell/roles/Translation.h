// Translation: the texts of the current language (the localisation module implements it).
// The bodies are the fallbacks: the interface shows its keys without the '#'.
#pragma once

#include <string>

namespace Engine {
class Node;
}

namespace Wispmarsh {

class Translation {
public:
    virtual ~Translation() = default;

    // Fallback: an information line naming the language.
    virtual void SetLanguage(const std::string& language);
    // Translates every text below the node.
    virtual void TranslateObjectAndChildren(Engine::Node&) {}
    // The text of a key such as "#Level". Fallback: the key without its '#'.
    virtual std::string Translate(const std::string& key) {
        return !key.empty() && key[0] == '#' ? key.substr(1) : key;
    }
    // The display name of an accessory, keyed by its table entry's node name. Fallback: that name.
    virtual std::string TranslateAccessory(const std::string& name) { return name; }
};

}  // namespace Wispmarsh
