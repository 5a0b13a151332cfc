// A client's cipher text as the server reads it: the Base64 text, then the RSA decryption.
// Base64 must be read canonically (what is accepted encodes back to the same text), and what
// decrypts must be the plain text a client encrypted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzServerSetup.h"
#include "fuzz/LeakScan.h"

using Wispmarsh::Server::Base64Decode;
using Wispmarsh::Server::Base64Encode;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return FuzzLeakScan::OnlyAtExit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& keys = FuzzServer::Keys();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto bytes = Base64Decode(text);
    if (bytes) {
        if (Base64Encode(*bytes) != text)
            FuzzServer::Fail("Base64 text accepted that does not encode back to itself");
    }
    const std::vector<uint8_t> raw(data, data + size);
    const auto encoded = Base64Encode(raw);
    const auto decoded = Base64Decode(encoded);
    if (!decoded || *decoded != raw) FuzzServer::Fail("Base64 round trip changed the bytes");

    const auto plain = keys.Decrypt(text);
    if (plain) {
        if (!bytes) FuzzServer::Fail("a cipher text decrypted that is not Base64");
        // PKCS#1 v1.5 leaves at most the key size less 11 bytes for the message.
        if (plain->size() + 11 > keys.Modulus().size())
            FuzzServer::Fail("decrypted text longer than the key holds");
        const auto again = keys.Decrypt(keys.Encrypt(*plain));
        if (!again || *again != *plain) FuzzServer::Fail("a decrypted text does not survive encryption");
    }
    // Arbitrary plain texts that fit come back unchanged (for one input length in seven: each costs
    // a private-key operation).
    if (size + 11 <= keys.Modulus().size() && size % 7 == 0) {
        const auto back = keys.Decrypt(keys.Encrypt(text));
        if (!back || *back != text)
            FuzzServer::Fail("a client's cipher text did not decrypt to its plain text");
    }
    return 0;
}
