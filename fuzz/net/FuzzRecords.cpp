// Fuzzes the generic record reader over every shared record type: the first byte picks the
// type, the rest is the encoded value. A value that decodes must re-encode to the same value.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "net/Vantorel.Wispmarsh.Common/CreationTimeObject.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerAnalyticsData.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"

using namespace Vantorel;
using namespace Vantorel::Wispmarsh::Common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Serialization::Serializer reader(std::span<const uint8_t>(data + 1, size - 1));
    switch (data[0] % 9) {
        case 0:
            FuzzNet::TryRead<DTOs::PlayerData>(reader);
            break;
        case 1:
            FuzzNet::TryRead<DTOs::Leaderboard>(reader);
            break;
        case 2:
            FuzzNet::TryRead<std::vector<DTOs::Leaderboard>>(reader);
            break;
        case 3:
            FuzzNet::TryRead<DTOs::PlayerStatistics>(reader);
            break;
        case 4:
            FuzzNet::TryRead<DTOs::PlayerAnalyticsData>(reader);
            break;
        case 5:
            FuzzNet::TryRead<DTOs::SupportMessage>(reader);
            break;
        case 6:
            FuzzNet::TryRead<Utils::RSAParameters>(reader);
            break;
        case 7:
            FuzzNet::TryRead<std::map<std::string, std::vector<int16_t>>>(reader);
            break;
        default: {
            // Field-by-field path with a listener attached.
            int fields = 0;
            reader.OnClassFieldDeserialized.Add([&](std::string_view) { ++fields; });
            FuzzNet::TryRead<DTOs::PlayerData>(reader);
            break;
        }
    }
    return 0;
}
