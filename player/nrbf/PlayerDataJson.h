// PlayerDataJson: the player record as JSON, for support tools. Dates are ISO-8601 texts
// ("2026-12-22T21:00:00.0000000Z"; "L" instead of "Z" for local time, nothing for a date of
// unspecified kind), enumerations their names. FromJson takes the same form (dates also as tick
// counts), refuses unknown fields, wrong types and out-of-range values with std::invalid_argument
// naming the field, and leaves a missing field at the value of a default record.
#pragma once

#include <nlohmann/json.hpp>

#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace Wispmarsh::PlayerDataJson {

nlohmann::ordered_json ToJson(const Vantorel::Wispmarsh::Common::DTOs::PlayerData& record);
Vantorel::Wispmarsh::Common::DTOs::PlayerData FromJson(const nlohmann::json& json);

}  // namespace Wispmarsh::PlayerDataJson
