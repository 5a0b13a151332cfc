// AsymmetricCryptoUtil: RSA encryption of short texts between game and server (OpenSSL).
// 2048-bit keys, RSAES-PKCS1-v1_5 padding, standard Base64 text. One plain text holds at most
// 245 bytes of UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"

namespace Vantorel::Wispmarsh::Common::Utils {

class AsymmetricCryptoUtil {
public:
    static constexpr int KeyBits = 2048;

    // A new key: publicKey gets Exponent and Modulus, privateKey every component.
    static void GenerateKeyPairs(RSAParameters& publicKey, RSAParameters& privateKey);
    // Throws std::invalid_argument for an unusable key or a text too long for the key, and
    // std::runtime_error when the cipher fails.
    static std::string Encrypt(std::string_view plainText, const RSAParameters& publicKey);
    // Never throws: on any failure success is false and plainText empty.
    static void Decrypt(std::string_view cypherText, const RSAParameters& privateKey, bool& success,
                        std::string& plainText) noexcept;

    static std::string ToBase64(std::string_view bytes);
    // Strict standard Base64 (padding required); false for anything else.
    static bool FromBase64(std::string_view text, std::string& bytes);
};

}  // namespace Vantorel::Wispmarsh::Common::Utils
