/*
 * Keeps 32-byte keys in private files and uses such keys to seal and open short texts.
 * LoadOrCreate works through the virtual Load and Store of whichever store is installed, and the
 * desktop store turns a checked name into a path for both. Seal and Open take their key from the
 * caller and touch no store. They share the layout constants, so a change to one must be matched
 * in the other. Failures come back as an empty result or false, with the reason in error.
 */
#include "player/KeyStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/AtomicFile.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Platform.h"

namespace Wispmarsh {

namespace {

// The static lives inside the function, so it is built on the first call whatever the order of
// other static objects.
std::unique_ptr<KeyStore>& Installed() {
    static std::unique_ptr<KeyStore> store;
    return store;
}

// The name becomes part of a file name, so dots and separators are refused: "../x" fails at its
// first character. PathOf does not check, so Load and Store must call this first.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-')) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view kMagic = "WMK1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Frees the context on every return path. A failed allocation leaves ctx null, which both users
// test before the first cipher call.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::optional<KeyStore::Key> KeyStore::LoadOrCreate(std::string_view name, std::string& error) {
    if (auto key = Load(name, error)) {
        return key;
    }
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        error = "no random source for a new key";
        return std::nullopt;
    }
    // The key is handed out only once it is stored; otherwise data could be sealed with a key that
    // is gone after a restart.
    if (!Store(name, key, error)) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

KeyStore& KeyStore::Current() {
    auto& store = Installed();
    if (!store) {
        store = std::make_unique<DesktopKeyStore>();
    }
    return *store;
}

// Replacing the store destroys the earlier one, so references obtained from Current end here.
// Installing null makes the next Current create the default again.
void KeyStore::Install(std::unique_ptr<KeyStore> store) {
    Installed() = std::move(store);
}

std::filesystem::path DesktopKeyStore::PathOf(std::string_view name) const {
    const std::filesystem::path folder = _folder.empty() ? Engine::Platform::ConfigFolder() : _folder;
    return folder / (std::string(name) + ".key");
}

std::optional<KeyStore::Key> DesktopKeyStore::Load(std::string_view name, std::string& error) {
    if (!ValidName(name)) {
        error = "bad key name";
        return std::nullopt;
    }
    const auto path = PathOf(name);
    // What a store of this key that was killed half way left behind.
    Engine::RemoveStaleTemporaryFiles(path);
    // lstat does not follow a symbolic link, so a link in the key's place fails the regular-file
    // test below.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = "no key file " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "key file " + path.string() + " is not a regular file";
        return std::nullopt;
    }
    // The mask covers group and others: 0640 leaves 040 and is narrowed, 0600 leaves 0.
    if ((st.st_mode & 077) != 0) {
        // Someone widened the permissions; the key may have been read, but narrowing them again
        // is still better than refusing the player's identity.
        Engine::Log::Warning("Key file " + path.string() +
                             " was readable by others; restricting it to the user");
        ::chmod(path.c_str(), 0600);
    }
    std::ifstream in(path, std::ios::binary);
    Key key{};
    in.read(reinterpret_cast<char*>(key.data()), static_cast<std::streamsize>(key.size()));
    // The file must hold exactly 32 bytes: a shorter one fails the read, a longer one fails the
    // end-of-file test.
    if (!in || in.gcount() != static_cast<std::streamsize>(key.size()) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        OPENSSL_cleanse(key.data(), key.size());
        error = "key file " + path.string() + " does not hold a key";
        return std::nullopt;
    }
    return key;
}

bool DesktopKeyStore::Store(std::string_view name, const Key& key, std::string& error) {
    if (!ValidName(name)) {
        error = "bad key name";
        return false;
    }
    const auto path = PathOf(name);
    if (!Engine::EnsurePrivateFolder(path.parent_path(), error)) {
        return false;
    }
    // WriteFileAtomically creates the file 0600, so the key is never readable by others.
    return Engine::WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), error);
}

namespace SecretBox {

std::optional<std::string> Seal(const KeyStore::Key& key, std::string_view plaintext,
                                std::string_view context, std::string& error) {
    std::string out(kMagic);
    // The full size is set at once, 4 + 12 + 10 + 16 = 42 bytes for a 10-byte text, because nonce
    // and body point into the string and growing it later could move them.
    out.resize(kMagic.size() + kNonceSize + plaintext.size() + kTagSize);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMagic.size());
    auto* body = nonce + kNonceSize;
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        error = "no random source for the nonce";
        return std::nullopt;
    }
    CipherContext c;
    int len = 0;
    // The order is fixed by GCM: key and nonce, then the context with a null output so that it is
    // only authenticated, then the text. The tag exists only after the final call.
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                                static_cast<int>(context.size())) == 1 &&
              EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                                static_cast<int>(plaintext.size())) == 1 &&
              EVP_EncryptFinal_ex(c.ctx, body + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, body + plaintext.size()) == 1;
    if (!ok) {
        error = "encryption failed";
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Open(const KeyStore::Key& key, std::string_view sealed, std::string_view context,
                                std::string& error) {
    // An empty text seals to 32 bytes, so anything shorter is refused before bodySize could wrap
    // below zero. The upper limit keeps the size within int for the casts below.
    if (sealed.size() < kMagic.size() + kNonceSize + kTagSize || !sealed.starts_with(kMagic) ||
        sealed.size() > (1u << 20)) {
        error = "not a protected file";
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMagic.size());
    const auto* body = nonce + kNonceSize;
    const size_t bodySize = sealed.size() - kMagic.size() - kNonceSize - kTagSize;
    std::string plain(bodySize, '\0');
    CipherContext c;
    int len = 0;
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + bodySize, kTagSize);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The final call compares the tag, so the tag must be set before it, and the decrypted text
    // counts as unverified until it succeeds.
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(context.data()),
                          static_cast<int>(context.size())) == 1 &&
        EVP_DecryptUpdate(c.ctx, out, &len, body, static_cast<int>(bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
        EVP_DecryptFinal_ex(c.ctx, out + len, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        error = "the protected file was not written with this device's key or was altered";
        return std::nullopt;
    }
    return plain;
}

}  // namespace SecretBox

}  // namespace Wispmarsh
