#include "online/OnlineRegistration.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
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
#include "player/PlayerDataService.h"
#include "player/roles/LeaderboardFreshness.h"
#include "player/roles/PlayerRecordServer.h"
#include "shell/ServiceRegistry.h"
#include "shell/roles/ServerConnection.h"

namespace Wispmarsh {

namespace {

class ServerConnectionFromService final : public ServerConnection {
public:
    bool Connected() override { return PlayerServerService::Connected(); }
    void Connect(const std::string& source) override { PlayerServerService::Connect(source); }
    void Disconnect() override { PlayerServerService::Disconnect(); }
};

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
        LeaderboardStamps::SetLeaderboardsUpdateTime(Vantorel::Serialization::DateTime::MinValue());
    }
};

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

void RegisterOnlineTypes() {
    RegisterOnlineScreenTypes();
    Engine::TypeRegistry::RegisterEnum<NetProtocol>("NetProtocol", {{"Initial", 0}, {"UDP", 1}, {"TCP", 2}});
    Engine::TypeRegistry::RegisterComponent<PlayerServerService>("PlayerServerService");

    static ServerConnectionFromService connection;
    Services::Register<ServerConnection>(connection);
    static RecordRequestsFromService records;
    Services::Register<PlayerRecordServer>(records);
    static LeaderboardStampsFreshness freshness;
    Services::Register<LeaderboardFreshness>(freshness);

    // The planned disconnect carries the record as it is at that moment (main thread).
    PlayerServerService::SetPlayerRecordSource([] { return PlayerDataService::Data(); });
    Vantorel::Wispmarsh::Connectors::ConnectorLog::SetSink(&ConnectorLogToGameLog);
}

}  // namespace Wispmarsh
