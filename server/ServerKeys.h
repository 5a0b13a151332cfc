// ServerKeys: the server's RSA-2048 key pair, kept as a PEM file readable only by the server's
// user (mode 0600; created on first start, tightened if found looser), and the few crypto
// operations the game protocol needs: decrypting a client's PKCS#1 v1.5 Base64 text, making
// secure ids and hashing them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/PlayerStore.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace Wispmarsh::Server {

class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ServerKeys {
public:
    // Loads the key from file, or creates and stores a new one when the file does not exist.
    // First removes what key writes killed half way left (RemoveStaleTemporaryFiles).
    static ServerKeys LoadOrCreate(const std::filesystem::path& file);
    // Removes the temporary files of interrupted writes of the key file next to it: only the
    // writer's own names for that file, regular files of this user, unchanged for minAge and
    // held by no writer. Returns how many were removed.
    static int RemoveStaleTemporaryFiles(const std::filesystem::path& file,
                                         std::chrono::seconds minAge = std::chrono::seconds(30));

    ServerKeys(ServerKeys&& other) noexcept;
    ServerKeys& operator=(ServerKeys&&) = delete;
    ~ServerKeys();

    // Big-endian unsigned bytes, as the key record carries them.
    const std::vector<uint8_t>& Exponent() const { return _exponent; }
    const std::vector<uint8_t>& Modulus() const { return _modulus; }
    bool Created() const { return _created; }

    // The plain text of a Base64 cipher text, or none when it is malformed, of the wrong size
    // or does not decrypt. Safe to call from several threads at once.
    std::optional<std::string> Decrypt(std::string_view base64CipherText) const;
    // PKCS#1 v1.5 with the public key, as a client does (tests and load generation).
    std::string Encrypt(std::string_view plainText) const;

    // 128 random bits as 32 lower-case hex digits.
    static std::string NewSecureId();
    static SecureIdHash HashSecureId(std::string_view secureId);

private:
    explicit ServerKeys(EVP_PKEY* key, bool created);

    EVP_PKEY* _key = nullptr;
    std::vector<uint8_t> _exponent;
    std::vector<uint8_t> _modulus;
    bool _created = false;
};

// Base64 (standard alphabet, padded) helpers shared with the tools.
std::string Base64Encode(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

// Encrypts for a public key given as big-endian exponent and modulus (a client's view).
std::string EncryptForPublicKey(std::string_view plainText, const std::vector<uint8_t>& exponent,
                                const std::vector<uint8_t>& modulus);

}  // namespace Wispmarsh::Server
