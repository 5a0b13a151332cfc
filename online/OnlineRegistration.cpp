/*
 * Connects the online module to the rest of the game at start-up. Small adapter classes answer the
 * shell's and player record's role interfaces by forwarding to the static functions of
 * PlayerServerService, AdService and LeaderboardStamps, and hold no state of their own.
 * RegisterOnlineTypes registers the component types first, then the adapters as services, and
 * finally hands over the record source and the log sink.
 */
#include "online/OnlineRegistration.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/VideoPlayer.h"
#include "net/connectors/ConnectorLog.h"
#include "online/LeaderBoardController.h"
#include "online/LeaderboardItemController.h"
#include "online/LeaderboardStamps.h"
#include "online/LocationSelectorItemController.h"
#include "online/NetProtocol.h"
#include "online/PlayerServerService.h"
#include "online/RankingListLayoutUtil.h"
#include "online/SelectorPopupController.h"
#include "online/SettingsController.h"
#include "online/ads/AdNetworkService.h"
#include "online/ads/AdService.h"
#include "online/ads/HouseAdScreen.h"
#include "player/PlayerDataService.h"
#include "player/roles/LeaderboardFreshness.h"
#include "player/roles/PlayerRecordServer.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/Ads.h"
#include "shell/roles/ServerConnection.h"

namespace Wispmarsh {

namespace {

// Callers see only the role, while the connection's state stays in PlayerServerService's statics.
class ServerConnectionFromService final : public ServerConnection {
public:
    bool Connected() override { return PlayerServerService::Connected(); }
    bool ConnectionRequest() override { return PlayerServerService::ConnectionRequest(); }
    void Connect(const std::string& source) override { PlayerServerService::Connect(source); }
    void Disconnect() override { PlayerServerService::Disconnect(); }
    void SendGetLeaderboardPosition() override { PlayerServerService::SendGetLeaderboardPosition(); }
    bool LeaderboardPositionOlderThan(int seconds) override {
        using Vantorel::Serialization::DateTime;
        // The comparison is strict: with seconds = 30, a position stamped 12:00:00 is not yet
        // older at 12:00:30 exactly, but is just after. Before the first reply the stamp is the
        // smallest date-time, so an ordinary age limit counts as exceeded and the caller asks the
        // server.
        return LeaderboardStamps::LeaderboardPositionUpdateTime().AddSeconds(seconds) < DateTime::UtcNow();
    }
};

}  // namespace

class AdsFromService final : public Ads {
public:
    bool IsRewardedVideoAdLoaded() override { return AdService::IsRewardedVideoAdLoaded(); }
    void LoadRewardedVideoAd() override { AdService::LoadRewardedVideoAd(); }
    void ShowRewardedVideoAd() override { AdService::ShowRewardedVideoAd(); }
    bool ShowingRewardedVideoAd() override { return AdService::ShowingRewardedVideoAd(); }
    std::shared_ptr<const VideoAdsRewardModel> RewardModel() override { return AdService::RewardModel(); }
    // Hands out AdService's own notice by reference, so subscribing through the role and
    // subscribing at AdService reach the same list.
    Notice& RewardedVideoAdCompleted() override { return AdService::rewardedVideoAdCompleted; }
    Notice& RewardedVideoAdDismissed() override { return AdService::rewardedVideoAdDismissed; }
};

// The one adapter is created on the first call, and later calls return the same object.
Ads& AdServiceAds() {
    static AdsFromService ads;
    return ads;
}

namespace {

class RecordRequestsFromService final : public PlayerRecordServer {
public:
    void SendCreatePlayer() override { PlayerServerService::SendCreatePlayerRequest(); }
    void SendGetPlayerData(const std::string& secureId) override {
        PlayerServerService::SendGetPlayerDataRequest(secureId);
    }
};

class LeaderboardStampsFreshness final : public LeaderboardFreshness {
public:
    void LeaderboardsStale() override {
        // The smallest date-time fails the leaderboards' 30 s freshness test, so the cached
        // rankings are not reused after this.
        LeaderboardStamps::SetLeaderboardsUpdateTime(Vantorel::Serialization::DateTime::MinValue());
    }
};

// Levels other than Error and Warning go to the game's log as Info, so a level added to the
// connectors still appears.
void ConnectorLogToGameLog(Vantorel::Wispmarsh::Connectors::LogLevel level, const std::string& text) {
    using Level = Vantorel::Wispmarsh::Connectors::LogLevel;
    switch (level) {
        case Level::Error:
            Engine::Log::Error(text);
            break;
        case Level::Warning:
            Engine::Log::Warning(text);
            break;
        default:
            Engine::Log::Info(text);
            break;
    }
}

}  // namespace

void RegisterOnlineScreenTypes() {
    Engine::TypeRegistry::RegisterComponent<LeaderBoardController>("LeaderBoardController");
    Engine::TypeRegistry::RegisterComponent<LeaderboardItemController>("LeaderboardItemController");
    Engine::TypeRegistry::RegisterComponent<RankingListLayoutUtil>("RankingListLayoutUtil");
    Engine::TypeRegistry::RegisterComponent<SelectorPopupController>("SelectorPopupController");
    Engine::TypeRegistry::RegisterComponent<LocationSelectorItemController>("LocationSelectorItemController");
    Engine::TypeRegistry::RegisterComponent<SettingsController>("SettingsController");
}

void RegisterAdsTypes() {
    Engine::RegisterVideoTypes();  // the house ad screen plays its clip through the engine's player
    Engine::TypeRegistry::RegisterComponent<AdService>("AdService");
    Engine::TypeRegistry::RegisterComponent<AdNetworkService>("AdNetworkService");
    Engine::TypeRegistry::RegisterComponent<HouseAdScreen>("HouseAdScreen");
}

// Runs both narrower registrations itself, so a caller of this function needs neither of them.
void RegisterOnlineTypes() {
    RegisterOnlineScreenTypes();
    // The names and numbers repeat the enumerators of NetProtocol by hand; a new transport has to
    // be added here as well.
    Engine::TypeRegistry::RegisterEnum<NetProtocol>("NetProtocol", {{"Initial", 0}, {"UDP", 1}, {"TCP", 2}});
    Engine::TypeRegistry::RegisterComponent<PlayerServerService>("PlayerServerService");
    RegisterAdsTypes();

    // The adapters are function-local statics because they are registered by reference and have to
    // outlive this call.
    static ServerConnectionFromService connection;
    Services::Register<ServerConnection>(connection);
    static RecordRequestsFromService records;
    Services::Register<PlayerRecordServer>(records);
    static LeaderboardStampsFreshness freshness;
    Services::Register<LeaderboardFreshness>(freshness);
    Services::Register<Ads>(AdServiceAds());

    // The planned disconnect carries the record as it is at that moment (main thread).
    PlayerServerService::SetPlayerRecordSource([] { return PlayerDataService::Data(); });
    Vantorel::Wispmarsh::Connectors::ConnectorLog::SetSink(&ConnectorLogToGameLog);
}

}  // namespace Wispmarsh
