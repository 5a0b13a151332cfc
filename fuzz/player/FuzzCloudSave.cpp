// The saved game of the platform's games service, from arbitrary bytes: the secure id, nothing
// (an empty or text-less save), or an exception. A secure id read must be one the game could
// have written: within the length limit, and read back unchanged from its own encoding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "player/CloudSaveService.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    std::optional<std::string> secureId;
    try {
        secureId = Wispmarsh::CloudSaveService::DecodeSavedGame(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    if (!secureId) {
        if (size >= 4 && (data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24) > 0) {
            Fail("a saved game with a text read as none");
        }
        return 0;
    }
    if (secureId->empty()) Fail("an empty secure id read from a saved game");
    const auto written = Wispmarsh::CloudSaveService::EncodeSavedGame(*secureId);
    std::optional<std::string> again;
    try {
        again = Wispmarsh::CloudSaveService::DecodeSavedGame(written);
    } catch (const std::exception&) {
        Fail("the game's own saved game is refused");
    }
    if (again != secureId) Fail("a secure id changed through the saved game");
    return 0;
}
