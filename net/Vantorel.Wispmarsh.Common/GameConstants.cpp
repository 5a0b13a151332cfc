/*
 * Keeps the process-wide connection key behind one mutex. It starts as the default, and a
 * replacement is stored only after its length and characters pass the check. Readers get a copy
 * made under the lock.
 */
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"

#include <mutex>
#include <stdexcept>

namespace Vantorel::Wispmarsh::Common::Constants {

namespace {

std::mutex& KeyLock() {
    static std::mutex lock;
    return lock;
}

std::string& Key() {
    static std::string key(GameConstants::DefaultConnectionKey);
    return key;
}

}  // namespace

static_assert(GameConstants::DefaultConnectionKey.size() == GameConstants::ConnectionKeyLength);

std::string GameConstants::ConnectionKey() {
    std::lock_guard guard(KeyLock());
    return Key();
}

bool GameConstants::IsValidConnectionKey(std::string_view key) {
    if (key.size() != ConnectionKeyLength) {
        return false;
    }
    for (const char c : key) {
        // Space (0x20) is rejected too. A byte above 0x7F fails one of the two tests whether char
        // is signed or not.
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

void GameConstants::SetConnectionKey(std::string_view key) {
    if (!IsValidConnectionKey(key)) {
        throw std::invalid_argument("a connection key is 13 printable ASCII characters");
    }
    // Taken after the check, so a rejected key leaves the old one in place.
    std::lock_guard guard(KeyLock());
    Key() = std::string(key);
}

}  // namespace Vantorel::Wispmarsh::Common::Constants
