// PlayerServerService: the game's connection to its server. It looks the server's address up,
// connects over reliable UDP (the first time) or TCP (every reconnection), identifies the player
// with the secure-call exchange, turns the server's replies into record, leaderboard and event
// changes, and watches the connection from the communication thread, reconnecting a failed one up
// to maxReconnectionAttempts times.
//
//   PlayerServerService::Connect("Leaderboard");        // main thread; returns at once
//   if (PlayerServerService::Connected() && SceneService::Ready())
//   PlayerServerService::SendGetLeaderboards(); PlayerServerService::Disconnect();                  //
//   planned: the connector sends the record
//
// One service object lives on the boot scene's "Services" root; its fields are the installation
// settings (PlayerServerSettings.h says what overrides them). Everything else is class-level.
//
// Threads: Connect, Disconnect, the Send operations and every reply run on the main thread. The
// supervision (HandleConnection) runs on the communication thread every 100 ms; HandleCommand,
// ConnectCallback and HandleSocketException on socket threads. Those touch only the flags and
// the connector, and queue everything else for the main thread (AsyncActionService). The secure
// id is sent only encrypted and never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/SharedSlot.h"
#include "engine/core/TypeRegistry.h"
#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "net/connectors/NetConnector.h"
#include "online/IpAddress.h"
#include "online/NetProtocol.h"
#include "online/PlayerServerSettings.h"

namespace Wispmarsh {

class PlayerServerService : public Engine::Behaviour<PlayerServerService>, public PlayerServerSettings {
public:
    using NetConnector = Vantorel::Wispmarsh::Connectors::NetConnector;
    using PlayerRecordSource = Vantorel::Wispmarsh::Connectors::PlayerRecordSource;
    using RSAParameters = Vantorel::Wispmarsh::Common::Utils::RSAParameters;

    // The proof text the server decrypts and checks before it creates a player.
    static constexpr std::string_view createPlayerCommand =
        Vantorel::Wispmarsh::Common::Constants::GameConstants::DefaultCreatePlayerProof;
    static constexpr int32_t tcpReceiveBufferSize = 100000;
    static constexpr int32_t sendBufferSize = 1024;
    static constexpr std::string_view connectorName = "playerserver";

    // ---- connection ----
    static bool Connected();
    static void Connect(const std::string& source);
    static void Disconnect();

    // ---- requests (each logs its name with logSend) ----
    static void SendServerTimeRequest();
    static void SendStartSecureCall();
    static void SendCreatePlayerRequest();
    static void SendGetPlayerDataRequest(const std::string& secureId);
    static void SendChangePlayerName();
    static void SendChangePlayerLocation();
    static void SendGetLeaderboardPosition();
    static void SendGetLeaderboards();

    // ---- what the connectors call ----
    static bool HandleCommand(Vantorel::Commands::CommandObjectReader& reader, void* reference);
    static void ConnectCallback(bool udp);
    static void HandleSocketException(NetConnector& connector, const std::exception& exception);

    // ---- supervision (communication thread) ----
    static void HandleConnection();
    static void ReconnectFailedConnection(const std::string& reason);

    static bool IsIpv4available();
    // The address to connect to: _ip once chosen, else the first of the wanted family with the
    // fallbacks behind them. An error code ("ps_no_ipv4") goes to `error` when a fallback is used.
    static IpAddress ChooseAddress(const std::vector<IpAddress>& serverIPs, bool ipv4Available,
                                   const PlayerServerSettings& settings, std::string& error);

    // The record the planned disconnect sends (wired at boot); every new connector gets it.
    static void SetPlayerRecordSource(PlayerRecordSource source);

    // ---- state, for screens, diagnostics and tests ----
    static std::shared_ptr<NetConnector> ServerConnector() { return _serverConnector.Load(); }
    static bool ConnectionRequest() { return _connectionRequest.load(); }
    static bool ConnectionCheck() { return _connectionCheck.load(); }
    static int32_t Reconnections() { return _reconnections.load(); }
    static NetProtocol CurrentNetProtocol() { return _netProtocol.load(); }
    // The active settings: the service object's values with the overrides applied.
    static const PlayerServerSettings& Settings() { return _settings; }
    static bool HasPublicKey() { return !_publicKey.Modulus.empty(); }
    static PlayerServerService* Instance() { return _singleton; }

    void Awake() override;
    void OnDestroy() override;
    static void Describe(Engine::TypeBuilder<PlayerServerService>& t);

    // Going to the background (true) or coming back (false); the platform's notices call it.
    void OnApplicationPause(bool pause);
    void OnApplicationQuit();

    // Stops supervision, drops the connector (closing its socket) and forgets every flag, the
    // chosen address and the key: the state of a service that has not started.
    static void ResetState();

private:
    Engine::Task ConnectSequence(std::shared_ptr<NetConnector> connector);
    static std::shared_ptr<NetConnector> CreateConnector(NetProtocol protocol);
    static void HandleOnMainThread(Vantorel::Commands::CommandObjectReader& reader);
    static void HandleStartSecureCall(Vantorel::Commands::CommandObjectReader& reader);
    // Sends through the current connector, if there is one.
    static void Send(Vantorel::Wispmarsh::Common::Enums::Command command,
                     std::initializer_list<Vantorel::Serialization::ObjectRef> objects);

    static inline PlayerServerService* _singleton = nullptr;
    static inline PlayerServerSettings _settings;
    static inline Engine::SharedSlot<NetConnector> _serverConnector;  // main and communication threads
    static inline std::atomic<bool> _connectionRequest{false};
    static inline std::atomic<bool> _connectionCheck{false};
    static inline std::atomic<int32_t> _reconnections{0};
    static inline std::atomic<NetProtocol> _netProtocol{NetProtocol::Initial};
    static inline RSAParameters _publicKey;                         // main thread
    static inline Vantorel::Wispmarsh::Connectors::SharedText _ip;  // empty until chosen
    static inline PlayerRecordSource _recordSource;

    bool _gamePaused = false;
    std::uint64_t _lifecycleListener = 0;
};

}  // namespace Wispmarsh
