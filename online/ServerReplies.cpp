#include "online/ServerReplies.h"

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "net/Vantorel.Serialization/SerializerException.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "online/LeaderboardStamps.h"
#include "player/CloudSaveService.h"
#include "player/GamesService.h"
#include "player/PlayerDataService.h"
#include "player/roles/AccessoryCatalog.h"
#include "shell/Format.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "shell/ServiceRegistry.h"

namespace Wispmarsh {

namespace {

using Vantorel::Serialization::DateTime;
using Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;

// A token the server hands out: printable ASCII only (it is written to a file and the cloud).
bool PlausibleSecureId(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The name a games service gives may be longer than the leaderboards take; cut it at a whole
// character so the server accepts it.
std::string LeaderboardName(const std::string& name) {
    constexpr size_t maxCharacters = 15;
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (characters == maxCharacters) return name.substr(0, i);
        ++characters;
    }
    return name;
}

}  // namespace

void ServerReplies::MendReceivedRecord(PlayerData& record, size_t accessoryCount) {
    // Statuses past the table are kept: a newer game may know more accessories than this one.
    if (record.Accessories.size() < std::max<size_t>(accessoryCount, 1))
        record.Accessories.resize(std::max<size_t>(accessoryCount, 1), AccessoryStatus::NotAvailable);
    for (auto& status : record.Accessories) {
        const auto value = static_cast<int32_t>(status);
        if (value < 0 || value > static_cast<int32_t>(AccessoryStatus::Checked))
            status = AccessoryStatus::NotAvailable;
    }
    record.Accessories[0] = AccessoryStatus::Checked;
    if (record.SelectedAccessory >= std::max<size_t>(accessoryCount, 1)) record.SelectedAccessory = 0;
    const uint8_t top = static_cast<uint8_t>(PlayerDataService::maximumLevelOfUpgradeElement);
    for (uint8_t* level : {&record.MaximumEnergy, &record.SwingPower, &record.FlyEnergyBoost,
                           &record.RestorationRate, &record.AutoTarget}) {
        *level = std::min(*level, top);
    }
}

void ServerReplies::HandlePlayerData(Reader& reader, bool logReceive) {
    if (logReceive) Engine::Log::Info("Player data received");
    PlayerData received;
    try {
        reader.DeserializeData(received);
    } catch (const Vantorel::Serialization::SerializerException&) {
        if (logReceive) Engine::Log::Error("Player data could not be deserialized");
        throw;
    }

    // Only a reply to a create request carries the secure id; any other reply ends here.
    std::string secureId;
    try {
        if (reader.AvailableBytes() >= 4) secureId = reader.GetString(maxSecureIdLength);
    } catch (const std::exception&) {
        secureId.clear();
    }
    if (PlausibleSecureId(secureId)) {
        if (logReceive) Engine::Log::Info("Secure id received");
        // The device keeps the id it has; a second one would orphan the player it belongs to.
        if (!PlayerDataService::SaveSecureId(secureId)) return;
        CloudSaveService::SaveGame(secureId);
    }

    if (received.Xp > PlayerDataService::Data().Xp) {
        MendReceivedRecord(received, Services::Get<AccessoryCatalog>().AccessoryTable().size());
        PlayerDataService::PlayerDataModel().playerData = std::make_shared<PlayerData>(std::move(received));
    }
    PlayerData& record = PlayerDataService::Data();
    GamesService& games = GamesService::Current();
    if (record.Name.empty() && games.IsAuthenticated()) record.Name = LeaderboardName(games.UserName());

    SceneService::SetReady(true);
    GameEvent::RaiseByType(GameEventType::PlayerDataLoaded);
}

void ServerReplies::HandleLeaderboardPosition(Reader& reader) {
    const int32_t position = reader.GetInt();
    Engine::Log::Info(Format("Leaderboard position {0} for record {1}",
                             {position, PlayerDataService::Data().RecordDistance}));
    GameService::GameDataModel()->leaderboardPosition = position;
    LeaderboardStamps::SetLeaderboardPositionUpdateTime(DateTime::UtcNow());
    GameEvent::RaiseByType(GameEventType::LeaderboardPositionLoaded);
}

void ServerReplies::HandleLeaderboards(Reader& reader) {
    std::vector<Leaderboard> boards;
    reader.DeserializeData(boards);
    for (Leaderboard& board : boards) {
        LeaderboardModel* model =
            board.Country == "XX" ? GameService::WorldLeaderboard() : GameService::CountryLeaderboard();
        model->leaderboard = std::make_shared<Leaderboard>(std::move(board));
    }
    LeaderboardStamps::SetLeaderboardsUpdateTime(DateTime::UtcNow());
    GameEvent::RaiseByType(GameEventType::LeaderboardsLoaded);
}

}  // namespace Wispmarsh
