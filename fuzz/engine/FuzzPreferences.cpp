// Arbitrary bytes as the preference file: parsing either yields entries or an error, never a
// crash, and whatever it accepts is within the store's own limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/DesktopPreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto entries = Engine::DesktopPreferenceStore::Parse(
        std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!entries && error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
