// The save tool's JSON form of the player record, from arbitrary text: a record or
// std::invalid_argument naming the field. A record taken must write as JSON that reads back as
// the same record, and write the same JSON again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "player/nrbf/PlayerDataJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    Vantorel::Wispmarsh::Common::DTOs::PlayerData record;
    try {
        record = Wispmarsh::PlayerDataJson::FromJson(json);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    const auto written = Wispmarsh::PlayerDataJson::ToJson(record);
    Vantorel::Wispmarsh::Common::DTOs::PlayerData again;
    try {
        again = Wispmarsh::PlayerDataJson::FromJson(nlohmann::json::parse(written.dump()));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "a record's own JSON is refused: %s\n", e.what());
        std::abort();
    }
    if (!(again == record)) {
        std::fprintf(stderr, "a record changed through its JSON\n");
        std::abort();
    }
    if (Wispmarsh::PlayerDataJson::ToJson(again) != written) {
        std::fprintf(stderr, "a record's JSON changed when written again\n");
        std::abort();
    }
    return 0;
}
