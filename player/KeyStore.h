// KeyStore: keeps the key that protects the secure id file, apart from the file itself.
//
// An interface, so an OS keyring can take the desktop key file's place. DesktopKeyStore keeps
// each key in "<name>.key" in the configuration folder (outside the data folder, which is what a
// backup or a copied save carries), readable by the user only (0600).
//
//   std::string error;
//   auto key = KeyStore::Current().LoadOrCreate("secureid", error);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Wispmarsh {

class KeyStore {
public:
    using Key = std::array<uint8_t, 32>;

    virtual ~KeyStore() = default;
    // The stored key, or nullopt with the reason in `error` (none stored, unreadable).
    virtual std::optional<Key> Load(std::string_view name, std::string& error) = 0;
    virtual bool Store(std::string_view name, const Key& key, std::string& error) = 0;

    // The stored key, else a new random one that is stored first; nullopt if neither works.
    std::optional<Key> LoadOrCreate(std::string_view name, std::string& error);

    // The key store in use (a DesktopKeyStore on the configuration folder unless one was installed).
    static KeyStore& Current();
    static void Install(std::unique_ptr<KeyStore> store);
};

class DesktopKeyStore final : public KeyStore {
public:
    // An empty folder means Platform::ConfigFolder() at the time of use.
    explicit DesktopKeyStore(std::filesystem::path folder = {}) : _folder(std::move(folder)) {}

    std::optional<Key> Load(std::string_view name, std::string& error) override;
    bool Store(std::string_view name, const Key& key, std::string& error) override;
    std::filesystem::path PathOf(std::string_view name) const;

private:
    std::filesystem::path _folder;
};

// AES-256-GCM with a fresh random nonce per message. Sealed layout: "WMK1", 12-byte nonce,
// ciphertext, 16-byte tag. `context` is authenticated too, so a sealed file cannot be moved to
// another purpose. Open returns nullopt (with the reason) for a wrong key, tampering or garbage.
namespace SecretBox {
std::optional<std::string> Seal(const KeyStore::Key& key, std::string_view plaintext,
                                std::string_view context, std::string& error);
std::optional<std::string> Open(const KeyStore::Key& key, std::string_view sealed, std::string_view context,
                                std::string& error);
}  // namespace SecretBox

}  // namespace Wispmarsh
