/*
 * Keeps the server's RSA key and does the cryptography around it. LoadOrCreate clears old
 * temporary files, then reads the PEM file or generates a key and writes it, and hands the key to
 * a ServerKeys object, which owns it from then on. Decrypt answers bad input with nullopt and
 * works on a copy of the key held by each thread. Encrypt passes the public numbers, read once in
 * the constructor, to EncryptForPublicKey. Key file and OpenSSL set-up failures throw KeyError
 * with OpenSSL's reason where there is one.
 */
#include "server/ServerKeys.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

namespace Wispmarsh::Server {
namespace {

constexpr size_t MaxKeyFileBytes = 64 * 1024;
// Decodes to at most 768 bytes, enough for a key of 6144 bits. A 2048-bit key needs 344 characters
// for its 256 bytes.
constexpr size_t MaxCipherTextChars = 1024;

// Takes the oldest error of this thread's queue and drops the rest, so that a later failure does
// not report a reason left over from this one.
std::string OpenSslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    char buffer[256] = {};
    if (code) {
        ERR_error_string_n(code, buffer, sizeof buffer);
    }
    ERR_clear_error();
    return what + (code ? std::string(": ") + buffer : std::string());
}

// OpenSSL allocates the number because value starts as null, so it has to be freed here. The bytes
// come without leading zeros: an exponent of 65537 gives 01 00 01.
std::vector<uint8_t> BigEndian(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &value)) {
        throw KeyError(OpenSslError(std::string("key has no ") + name));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(value)));
    BN_bn2bin(value, bytes.data());
    BN_free(value);
    return bytes;
}

// The size is checked after each block, so a huge file is given up soon after the limit instead of
// being read whole. The file is closed on the throwing paths too.
std::string ReadSmallFile(const std::filesystem::path& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f) {
        throw KeyError("cannot read " + file.string());
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        text.append(buffer, n);
        if (text.size() > MaxKeyFileBytes) {
            throw KeyError(file.string() + " is too large for a key file");
        }
    }
    return text;
}

// Writes the PEM next to its final place ("<file>.tmp-XXXXXX", mode 0600, locked while it is
// written) and renames it over, so a crash never leaves a half-written key and the key is never
// readable by others, whatever the umask.
void WriteKeyFile(const std::filesystem::path& file, EVP_PKEY* key) {
    // Encoded in memory first, so a failure here touches no file. The PEM has no passphrase; the
    // file's mode is what protects it.
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) {
        throw KeyError(OpenSslError("cannot encode the key"));
    }
    char* data = nullptr;
    // data points into the BIO's own memory, so bio has to live until the last write.
    const long size = BIO_get_mem_data(bio.get(), &data);
    // mkostemp replaces the X's in this string. The file lies in the same folder because a rename
    // is atomic only within one file system.
    std::string temp = file.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        throw KeyError("cannot create a temporary file next to " + file.string());
    }
    // Tells another server's clean-up at start that this file is not stale.
    ::flock(fd, LOCK_EX | LOCK_NB);
    bool ok = ::fchmod(fd, 0600) == 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an error
    // or a zero ends it.
    for (long written = 0; ok && written < size;) {
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(size - written));
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // The order matters: without fsync first, a power cut could leave the final name on a file
    // whose contents never reached the disk. Any failure skips the rename and leaves an existing
    // key file as it was.
    ok = ok && ::fsync(fd) == 0 && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    ::close(fd);
    // Thrown only now because the temporary file and the descriptor have no owner that would clean
    // them up.
    if (!ok) {
        throw KeyError("cannot write " + file.string());
    }
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent path, hence ".". Failing to open the folder is no
    // error, as the key is already in place.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);  // the rename too survives a power cut
        ::close(dir);
    }
}

// Whether name is a temporary file of the key writer's for the key file named key: the
// "<key>.tmp-XXXXXX" of WriteKeyFile, or the "<key>.tmp" of servers before it.
bool IsKeyTemporary(std::string_view name, std::string_view key) {
    if (!name.starts_with(key) || !name.substr(key.size()).starts_with(".tmp")) {
        return false;
    }
    // Skips the four characters of ".tmp". What may follow is nothing, or a dash and six letters
    // or digits: "-a1B2c3" matches, "-old" does not.
    const std::string_view rest = name.substr(key.size() + 4);
    if (rest.empty()) {
        return true;
    }
    if (rest.size() != 7 || rest[0] != '-') {
        return false;
    }
    return std::all_of(rest.begin() + 1, rest.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

// Takes over the caller's reference to key.
ServerKeys::ServerKeys(EVP_PKEY* key, bool created) : _key(key), _created(created) {
    _exponent = BigEndian(key, OSSL_PKEY_PARAM_RSA_E);
    _modulus = BigEndian(key, OSSL_PKEY_PARAM_RSA_N);
}

// The other object is left with a null key, which EVP_PKEY_free accepts; otherwise both
// destructors would free the same one.
ServerKeys::ServerKeys(ServerKeys&& other) noexcept
    : _key(std::exchange(other._key, nullptr)),
      _exponent(std::move(other._exponent)),
      _modulus(std::move(other._modulus)),
      _created(other._created) {}

ServerKeys::~ServerKeys() {
    EVP_PKEY_free(_key);
}

// Does what it can and returns how many files it removed; a folder that cannot be opened counts as
// nothing to do.
int ServerKeys::RemoveStaleTemporaryFiles(const std::filesystem::path& file, std::chrono::seconds minAge) {
    std::filesystem::path folder = file.parent_path();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    const std::string key = file.filename().string();
    // All steps below go through this open folder, so they stay in the same one even if its path
    // is renamed meanwhile.
    const int at = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        // Only regular files of this user that are at least minAge old go on. A symbolic link is
        // judged as itself, not by its target, and so drops out.
        if (!IsKeyTemporary(entry->d_name, key) ||
            ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || std::time(nullptr) - st.st_mtime < minAge.count()) {
            continue;
        }
        // The name may have changed hands since the check above: O_NOFOLLOW refuses a link, and
        // O_NONBLOCK keeps the open from waiting on a pipe.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // Unlinked while locked: a writer still at work holds the lock.
        struct stat opened {};
        // The inode is compared to make sure the opened file is the one whose age and owner were
        // checked. Closing the descriptor releases the lock.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlinkat(at, entry->d_name, 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

// An existing file that cannot be read or holds an unfit key is an error; it is not replaced by a
// new key.
ServerKeys ServerKeys::LoadOrCreate(const std::filesystem::path& file) {
    RemoveStaleTemporaryFiles(file);
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        struct stat info {};
        // The octal mask picks the rights of group and others: 0644 leaves 044 and is tightened,
        // 0600 leaves 0.
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
            // Someone loosened it: the private key must stay with the server's user only.
            if (::chmod(file.c_str(), 0600) != 0) {
                throw KeyError(file.string() + " is readable by others and cannot be restricted");
            }
        }
        const std::string pem = ReadSmallFile(file);
        // The BIO reads straight from pem without copying it, so pem must outlive it. The size
        // fits an int because ReadSmallFile limits it.
        std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                &BIO_free);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
        if (!key) {
            throw KeyError(OpenSslError("cannot read the key in " + file.string()));
        }
        // No ServerKeys owns the key yet, so it is freed by hand before the throw.
        if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < 2048) {
            EVP_PKEY_free(key);
            throw KeyError(file.string() + " does not hold an RSA key of at least 2048 bits");
        }
        return ServerKeys(key, false);
    }
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) {
        throw KeyError(OpenSslError("cannot generate an RSA key"));
    }
    // Saved before it is handed out: a key that exists only in memory would be gone after a
    // restart, along with the means to read what was encrypted for it.
    try {
        WriteKeyFile(file, key);
    } catch (...) {
        EVP_PKEY_free(key);
        throw;
    }
    return ServerKeys(key, true);
}

// Gives nullopt for all failures alike, without telling the caller which step refused the text.
std::optional<std::string> ServerKeys::Decrypt(std::string_view base64CipherText) const {
    if (base64CipherText.empty() || base64CipherText.size() > MaxCipherTextChars) {
        return std::nullopt;
    }
    const auto cipher = Base64Decode(base64CipherText);
    // RSA cipher text is as long as the modulus, 256 bytes for 2048 bits, so other lengths are
    // turned away before the costly part.
    if (!cipher || cipher->size() != static_cast<size_t>(EVP_PKEY_get_size(_key))) {
        return std::nullopt;
    }
    // One prepared context per thread over a copy of the key: a shared key makes every thread
    // but its creator queue for one blinding factor, and setting a context up costs a provider
    // look-up.
    struct CachedContext {
        const EVP_PKEY* source = nullptr;
        // Held so that no other key can take the source's address while this cache lives.
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> sourceRef{nullptr, &EVP_PKEY_free};
        std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, &EVP_PKEY_free};
        std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx{nullptr, &EVP_PKEY_CTX_free};
    };
    // One slot per thread: a thread that alternates between two ServerKeys objects rebuilds it
    // each time.
    thread_local CachedContext cached;
    // An empty ctx means the last set-up failed, so it is tried again even for the same key.
    if (cached.source != _key || !cached.ctx) {
        cached.ctx.reset();
        cached.key.reset(EVP_PKEY_dup(_key));
        cached.source = _key;
        // sourceRef frees one reference when it lets go, so it needs one of its own; without this
        // the key would be freed while ServerKeys still holds it.
        EVP_PKEY_up_ref(_key);
        cached.sourceRef.reset(_key);
        if (cached.key) {
            cached.ctx.reset(EVP_PKEY_CTX_new(cached.key.get(), nullptr));
        }
        if (!cached.ctx || EVP_PKEY_decrypt_init(cached.ctx.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_padding(cached.ctx.get(), RSA_PKCS1_PADDING) <= 0) {
            cached.ctx.reset();
            ERR_clear_error();
            return std::nullopt;
        }
    }
    std::string plain(cipher->size(), '\0');
    // Goes in as the room in the buffer and comes back as the length of the plain text, which is
    // shorter because the padding is gone.
    size_t length = plain.size();
    if (EVP_PKEY_decrypt(cached.ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                         cipher->data(), cipher->size()) <= 0) {
        ERR_clear_error();
        return std::nullopt;
    }
    plain.resize(length);
    return plain;
}

std::string ServerKeys::Encrypt(std::string_view plainText) const {
    return EncryptForPublicKey(plainText, _exponent, _modulus);
}

// PKCS#1 padding takes at least 11 bytes, so a 2048-bit key encrypts at most 245; longer text
// throws. The padding is random, so the same text gives a different result each time.
std::string EncryptForPublicKey(std::string_view plainText, const std::vector<uint8_t>& exponent,
                                const std::vector<uint8_t>& modulus) {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> n(
        BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr), &BN_free);
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> e(
        BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr), &BN_free);
    // The builder keeps only pointers to n and e until OSSL_PARAM_BLD_to_param copies them, so
    // both must live that long.
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD*)> build(OSSL_PARAM_BLD_new(),
                                                                     &OSSL_PARAM_BLD_free);
    if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        throw KeyError(OpenSslError("bad public key"));
    }
    std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM*)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                              &OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> fromData(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    if (!params || !fromData || EVP_PKEY_fromdata_init(fromData.get()) <= 0 ||
        EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        throw KeyError(OpenSslError("bad public key"));
    }
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(raw, &EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                               &EVP_PKEY_CTX_free);
    // The first EVP_PKEY_encrypt has no output buffer and only reports the size needed; the second
    // one encrypts and sets the real length.
    size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length,
                         reinterpret_cast<const unsigned char*>(plainText.data()), plainText.size()) <= 0) {
        throw KeyError(OpenSslError("cannot encrypt"));
    }
    std::vector<uint8_t> cipher(length);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &length,
                         reinterpret_cast<const unsigned char*>(plainText.data()), plainText.size()) <= 0) {
        throw KeyError(OpenSslError("cannot encrypt"));
    }
    cipher.resize(length);
    return Base64Encode(cipher);
}

// 16 random bytes become 32 lower-case hex digits, high half first: 0xA7 gives "a7". Without good
// random bytes it throws rather than return an id that could be guessed.
std::string ServerKeys::NewSecureId() {
    uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw KeyError(OpenSslError("no random bytes"));
    }
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Hashes the characters of the text, not the bytes its hex digits stand for, so upper and lower
// case give different hashes. There is no salt: the same id gives the same hash.
SecureIdHash ServerKeys::HashSecureId(std::string_view secureId) {
    SecureIdHash hash{};
    unsigned int length = 0;
    if (!EVP_Digest(secureId.data(), secureId.size(), hash.data(), &length, EVP_sha256(), nullptr)) {
        throw KeyError(OpenSslError("sha-256 failed"));
    }
    return hash;
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    // Rounds up to whole groups of three and adds one for the zero byte EVP_EncodeBlock writes at
    // the end. Four bytes need 4 * 2 + 1 = 9; n is then 8, and the resize cuts the zero off.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Strict: only the standard alphabet, whole groups of four, padding only at the very end, and
// the bits the padding leaves over zero, so that every text accepted is the one encoding of its
// bytes. (OpenSSL's block decoder also takes blanks around the text and a '=' anywhere.)
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    // Empty text passes and gives an empty vector, not nullopt.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // '=' has no value here, so one that stands before the counted padding is refused, as in
    // "A===".
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const int v = value(text[i]);
        if (v < 0) {
            return std::nullopt;
        }
        // Four symbols of six bits fill 24 bits, which are three bytes: "TWFu" gives 0x4D616E, the
        // text "Man".
        bits = bits << 6 | static_cast<uint32_t>(v);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<uint8_t>(bits >> 16));
            bytes.push_back(static_cast<uint8_t>(bits >> 8));
            bytes.push_back(static_cast<uint8_t>(bits));
            bits = 0;
        }
    }
    if (padding == 2) {
        // Two symbols left: one byte and four spare bits.
        if ((bits & 0xF) != 0) return std::nullopt;
        // "TQ==" leaves 0x4D0, whose upper part is 0x4D, "M". "TR==" would give the same byte but
        // has a spare bit set, so it was refused above.
        bytes.push_back(static_cast<uint8_t>(bits >> 4));
    } else if (padding == 1) {
        // Three symbols left: two bytes and two spare bits.
        if ((bits & 0x3) != 0) return std::nullopt;
        // "TWE=" leaves 18 bits: shifting by 10 gives 0x4D and by 2 gives 0x61, together "Ma".
        bytes.push_back(static_cast<uint8_t>(bits >> 10));
        bytes.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return bytes;
}

}  // namespace Wispmarsh::Server
