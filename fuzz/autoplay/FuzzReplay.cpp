// Feeds arbitrary bytes to the replay decoder: a replay or an error message, nothing else; and a
// replay it accepts must encode to the very same bytes. Each input is tried as it is and sealed
// with a correct checksum, so the checks behind the checksum are reached too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gameplay/autoplay/Replay.h"

namespace {

void Check(std::span<const uint8_t> bytes) {
    std::string error;
    const std::optional<Wispmarsh::Replay> replay = Wispmarsh::DecodeReplay(bytes, error);
    if (!replay) {
        if (error.empty()) {
            std::fprintf(stderr, "a refused replay came without a reason\n");
            std::abort();
        }
        return;
    }
    const std::vector<uint8_t> again = Wispmarsh::EncodeReplay(*replay);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        std::fprintf(stderr, "an accepted replay does not encode to the bytes it came from\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check({data, size});
    if (size < 8 || size > Wispmarsh::Replay::kMaxFileBytes) return 0;
    std::vector<uint8_t> sealed(data, data + size);
    const uint32_t crc = Wispmarsh::ReplayChecksum(std::span(sealed).first(size - 4));
    for (std::size_t i = 0; i < 4; ++i) sealed[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    Check(sealed);
    return 0;
}
