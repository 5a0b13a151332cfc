/*
 * Creates RSA key pairs and encrypts or decrypts short texts with them, with cipher text carried
 * as Base64. Keys cross the interface as byte vectors in RSAParameters: BigNumParam copies them
 * out of an OpenSSL key, and KeyFromParameters rebuilds an OpenSSL key for each Encrypt or Decrypt
 * call, so nothing is cached between calls. Encrypt and key generation report failure by throwing,
 * while Decrypt folds every failure into its success flag. What the functions share is OpenSSL's
 * per-thread error queue, which OpenSslError reads and empties.
 */
#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "net/Vantorel.Serialization/Utf8.h"

namespace Vantorel::Wispmarsh::Common::Utils {

namespace {

// One deleter with an overload per OpenSSL type, so Owned<T> picks the matching free function at
// compile time and every early throw or return still releases its objects.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    // Wipes the digits before releasing them, because the number may be D or a prime.
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Reports the oldest queued error and discards the rest, so that a later failure is not described
// by a stale entry. With an empty queue the result is just the given text.
std::string OpenSslError(const char* what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {};
    if (code != 0) {
        ERR_error_string_n(code, text, sizeof(text));
    }
    return std::string(what) + (code != 0 ? std::string(": ") + text : std::string());
}

// Exports one component as big-endian bytes. A positive width pads with leading zeros to exactly
// that length; width 0 takes the shortest form, so an exponent of 65537 becomes the three bytes 01
// 00 01.
std::vector<uint8_t> BigNumParam(const EVP_PKEY* key, const char* name, int width) {
    // Must start as null: OpenSSL then allocates the number itself and the caller has to free it,
    // which Owned does below.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        throw std::runtime_error(OpenSslError("RSA key component missing"));
    }
    Owned<BIGNUM> bn(raw);
    const int size = width > 0 ? width : BN_num_bytes(bn.get());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (BN_bn2binpad(bn.get(), bytes.data(), size) != size) {
        throw std::runtime_error("RSA key component wider than expected");
    }
    return bytes;
}

// Builds a key from the components present: a public key from Exponent and Modulus, a private
// key when D is given too (with the CRT components when all of them are present).
Owned<EVP_PKEY> KeyFromParameters(const RSAParameters& p, bool needPrivate) {
    // Checked first so that an incomplete key gets a clear message. D is demanded only for private
    // use.
    if (p.Modulus.empty() || p.Exponent.empty() || (needPrivate && p.D.empty())) {
        throw std::invalid_argument("RSA key lacks the components needed");
    }
    Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the numbers, not copies, so they must stay alive until
    // OSSL_PARAM_BLD_to_param has run. Growth of the vector moves the owners but leaves the
    // numbers in place.
    std::vector<Owned<BIGNUM>> numbers;
    auto push = [&](const char* name, const std::vector<uint8_t>& bytes) {
        numbers.emplace_back(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
        if (!numbers.back() || OSSL_PARAM_BLD_push_BN(build.get(), name, numbers.back().get()) != 1) {
            throw std::runtime_error(OpenSslError("RSA key parameter"));
        }
    };
    if (!build) {
        throw std::runtime_error(OpenSslError("RSA key parameters"));
    }
    push(OSSL_PKEY_PARAM_RSA_N, p.Modulus);
    push(OSSL_PKEY_PARAM_RSA_E, p.Exponent);
    // A key passed for public use stays public even if it carries D.
    const bool isPrivate = needPrivate && !p.D.empty();
    if (isPrivate) {
        push(OSSL_PKEY_PARAM_RSA_D, p.D);
        // The five CRT values go in together or not at all. N, E and D are enough for decryption;
        // the CRT values only make it faster.
        if (!p.P.empty() && !p.Q.empty() && !p.DP.empty() && !p.DQ.empty() && !p.InverseQ.empty()) {
            push(OSSL_PKEY_PARAM_RSA_FACTOR1, p.P);
            push(OSSL_PKEY_PARAM_RSA_FACTOR2, p.Q);
            push(OSSL_PKEY_PARAM_RSA_EXPONENT1, p.DP);
            push(OSSL_PKEY_PARAM_RSA_EXPONENT2, p.DQ);
            push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, p.InverseQ);
        }
    }
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1) {
        throw std::invalid_argument(OpenSslError("unusable RSA key"));
    }
    return Owned<EVP_PKEY>(raw);
}

}  // namespace

void AsymmetricCryptoUtil::GenerateKeyPairs(RSAParameters& publicKey, RSAParameters& privateKey) {
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), KeyBits) != 1 ||
        EVP_PKEY_generate(ctx.get(), &raw) != 1) {
        throw std::runtime_error(OpenSslError("RSA key generation failed"));
    }
    Owned<EVP_PKEY> key(raw);
    // For 2048 bits the modulus and D take 256 bytes, and the primes and CRT values 128 each.
    // Fixed widths keep the lengths constant even when a value happens to begin with zero bytes.
    constexpr int modulusBytes = KeyBits / 8;
    constexpr int halfBytes = modulusBytes / 2;
    RSAParameters all;
    all.Modulus = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_N, modulusBytes);
    all.Exponent = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_E, 0);
    all.D = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_D, modulusBytes);
    all.P = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, halfBytes);
    all.Q = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, halfBytes);
    all.DP = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, halfBytes);
    all.DQ = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, halfBytes);
    all.InverseQ = BigNumParam(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, halfBytes);
    // Resetting first removes private components left in the caller's object. Both outputs are
    // assigned only after every export has succeeded, so a failed generation or export leaves them
    // as they were.
    publicKey = RSAParameters{};
    publicKey.Exponent = all.Exponent;
    publicKey.Modulus = all.Modulus;
    privateKey = std::move(all);
}

std::string AsymmetricCryptoUtil::Encrypt(std::string_view plainText, const RSAParameters& publicKey) {
    Owned<EVP_PKEY> key = KeyFromParameters(publicKey, false);
    const int modulusBytes = EVP_PKEY_get_size(key.get());
    // PKCS#1 v1.5 padding takes at least 11 bytes: a 256-byte modulus leaves 245, so 246 bytes are
    // refused. Bytes count here, not characters. The cast keeps the comparison signed.
    if (static_cast<int64_t>(plainText.size()) > modulusBytes - 11) {
        throw std::invalid_argument("text of " + std::to_string(plainText.size()) +
                                    " bytes is too long for a " + std::to_string(modulusBytes * 8) +
                                    "-bit key");
    }
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t size = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plainText.data());
    // With a null output buffer the encrypt call only reports the size needed; the second call
    // does the work. The padding is random, so the same text gives different cipher text each
    // time.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, plainText.size()) != 1) {
        throw std::runtime_error(OpenSslError("RSA encryption failed"));
    }
    std::string cipher(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &size, in,
                         plainText.size()) != 1) {
        throw std::runtime_error(OpenSslError("RSA encryption failed"));
    }
    cipher.resize(size);
    return ToBase64(cipher);
}

void AsymmetricCryptoUtil::Decrypt(std::string_view cypherText, const RSAParameters& privateKey,
                                   bool& success, std::string& plainText) noexcept {
    success = false;
    // Cleared before cypherText is read, so cypherText must not be a view into plainText.
    plainText.clear();
    try {
        std::string cipher;
        if (!FromBase64(cypherText, cipher)) {
            return;
        }
        Owned<EVP_PKEY> key = KeyFromParameters(privateKey, true);
        // RSA cipher text is exactly as long as the modulus, 256 bytes for a 2048-bit key, so any
        // other length is rejected before decryption.
        if (cipher.size() != static_cast<size_t>(EVP_PKEY_get_size(key.get()))) {
            return;
        }
        Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
        const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
        size_t size = 0;
        if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, cipher.size()) != 1) {
            ERR_clear_error();
            return;
        }
        // The first call gives an upper bound for the size; the second stores the true length in
        // size, and the resize below cuts the unused tail.
        std::string plain(size, '\0');
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &size, in,
                             cipher.size()) != 1) {
            ERR_clear_error();
            return;
        }
        plain.resize(size);
        // Bytes that are not valid UTF-8 are sanitized rather than refused, so success can be true
        // for text that differs from the decrypted bytes.
        plainText =
            Serialization::Utf8::IsValid(plain) ? std::move(plain) : Serialization::Utf8::Sanitize(plain);
        success = true;
    } catch (...) {
        // KeyFromParameters throws for an unusable key, and allocations can throw as well. An
        // exception leaving this noexcept function would end the process.
        ERR_clear_error();
        success = false;
        plainText.clear();
    }
}

std::string AsymmetricCryptoUtil::ToBase64(std::string_view bytes) {
    // Four characters for every started group of three bytes: 256 bytes make 86 groups and 344
    // characters.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock also writes a terminating zero after the text, which lands on the string's
    // own terminator.
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

bool AsymmetricCryptoUtil::FromBase64(std::string_view text, std::string& bytes) {
    // The limit of 1,048,576 characters also keeps the length well inside the int that OpenSSL
    // takes.
    if (text.size() % 4 != 0 || text.size() > (1u << 20)) {
        return false;
    }
    size_t padding = 0;
    // The scan is needed because EVP_DecodeBlock trims whitespace around the text instead of
    // rejecting it. Once a padding character is seen, only another one may follow.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        if (c == '=') {
            // Only the last one or two characters may be padding.
            if (i + 2 < text.size()) {
                return false;
            }
            ++padding;
        } else if (!alphabet || padding > 0) {
            return false;
        }
    }
    bytes.assign(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return false;
    }
    // EVP_DecodeBlock counts padding as decoded zero bytes: "YQ==" returns 3, and taking off 2
    // leaves the single byte "a".
    bytes.resize(static_cast<size_t>(n) - padding);
    return true;
}

}  // namespace Vantorel::Wispmarsh::Common::Utils
