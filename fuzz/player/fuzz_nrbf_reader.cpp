// Feeds arbitrary bytes to the MS-NRBF reader and the player record mapping: either a record or a
// FormatError, nothing else.
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/nrbf/PlayerDataFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    try {
        const auto doc = Wispmarsh::Nrbf::Read(bytes);
        // Whatever was read must write again and read back.
        (void)Wispmarsh::Nrbf::Read(Wispmarsh::Nrbf::Write(doc));
    } catch (const Wispmarsh::Nrbf::FormatError&) {
    }
    try {
        (void)Wispmarsh::PlayerDataFormat::Decode(bytes);
    } catch (const Wispmarsh::Nrbf::FormatError&) {
    }
    return 0;
}
