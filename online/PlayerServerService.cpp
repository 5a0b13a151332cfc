/*
 * Keeps one connection to the game server and carries requests and replies over it. Connect builds
 * a connector and starts ConnectSequence, which waits for DNS, picks an address and connects; once
 * connected, the server time and secure call requests are queued. Replies enter through
 * HandleCommand and are handled on the main thread. HandleConnection supervises from the
 * communication thread and, on failure, queues a new Connect over TCP. Both sides share the
 * current connector, _connectionRequest (a Connect is under way) and _connectionCheck (supervision
 * may act). Awake resets this state before communication starts.
 */
#include "online/PlayerServerService.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "net/Vantorel.Serialization/SerializerException.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/VersionConverter.h"
#include "net/connectors/NetCommunicator.h"
#include "net/connectors/TcpConnector.h"
#include "net/connectors/UdpConnector.h"
#include "online/ConnectionSupervision.h"
#include "online/ServerAddressLookup.h"
#include "online/ServerReplies.h"
#include "player/PlayerDataService.h"
#include "shell/AsyncActionService.h"
#include "shell/Format.h"
#include "shell/SceneService.h"

#ifndef WISPMARSH_VERSION
// Used when the build defines no version; SendStartSecureCall sends it to the server as a number.
#define WISPMARSH_VERSION "0.1.0"
#endif

namespace Wispmarsh {

namespace {

using Vantorel::Commands::CommandObjectReader;
using Vantorel::Wispmarsh::Common::Enums::Command;
using Vantorel::Wispmarsh::Connectors::NetCommunicator;
using Vantorel::Wispmarsh::Connectors::TcpConnector;
using Vantorel::Wispmarsh::Connectors::UdpConnector;

// The connectors hand every command to one handler object; it forwards to the class-level handler.
class CommandHandler final : public Vantorel::Commands::ICommandHandler {
public:
    bool HandleCommand(CommandObjectReader& reader, void* reference) override {
        return PlayerServerService::HandleCommand(reader, reference);
    }
};

// Every connector gets this same object, so it has to stay free of per-connection state.
CommandHandler& Handler() {
    static CommandHandler handler;
    return handler;
}

// Asks the object itself, because _netProtocol can already name the next transport while the old
// connector is still current. A null connector gives false.
bool IsUdp(const PlayerServerService::NetConnector* connector) {
    return dynamic_cast<const UdpConnector*>(connector) != nullptr;
}

// When supervision first saw the current connector closing: a closed connector's stopwatches
// stand still, so the wait before reconnecting is counted from here. Communication thread only.
struct ClosingSeen {
    // Serves only to recognise the connector and is never dereferenced, so it does not keep it
    // alive.
    const void* connector = nullptr;
    std::chrono::steady_clock::time_point at;
};
ClosingSeen g_closingSeen;

// Returns 0 while the connector is open. The first call that finds it closing starts the count at
// about 0 ms; with a check every 100 ms, the third such call returns about 200. Another closing
// connector starts a new count.
double SinceClosingMs(const PlayerServerService::NetConnector& connector) {
    if (!connector.Closing.load()) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (g_closingSeen.connector != &connector) g_closingSeen = {&connector, now};
    return std::chrono::duration<double, std::milli>(now - g_closingSeen.at).count();
}

void LogIf(bool enabled, const std::string& line) {
    if (enabled) Engine::Log::Info(line);
}

}  // namespace

// ---- connection -------------------------------------------------------------------------------

bool PlayerServerService::Connected() {
    // The local shared pointer keeps the connector alive through the test, even if another thread
    // replaces it meanwhile.
    const auto connector = _serverConnector.Load();
    return connector && connector->Connected();
}

void PlayerServerService::Connect(const std::string& source) {
    auto old = _serverConnector.Load();
    // A stored connector that is already closing does not count as a connection, so it is replaced
    // below.
    if (_connectionRequest.load() || (old && !old->Closing.load())) {
        // A connection exists or is on its way; supervision takes it from here.
        _connectionCheck = true;
        return;
    }
    Engine::Log::Info(Format("Player Server Connect from source {0}", {source}));
    // The component is needed to run the coroutine. Leaving before _connectionRequest is set keeps
    // a later Connect possible once the component exists.
    if (!_singleton) {
        Engine::Log::Warning("No PlayerServerService in the scene: the server is not connected");
        return;
    }
    // Set before the coroutine starts, so a second Connect during the DNS wait turns back above.
    _connectionRequest = true;
    // Supervision stays off until ConnectSequence switches it on; otherwise it would judge a
    // connector that has not begun to connect.
    _connectionCheck = false;
    if (old) {
        // Only an undecided transport changes to TCP here. After a UDP session ended by
        // Disconnect, _netProtocol is still UDP and the next Connect uses UDP again; after a
        // failure, ReconnectFailedConnection has already chosen TCP.
        if (_netProtocol.load() == NetProtocol::Initial) _netProtocol = NetProtocol::TCP;
        Engine::Log::Info("Re-initializing Player Server Socket");
        old->CloseSocket("reinit");
    }
    auto connector = CreateConnector(_netProtocol.load());
    _serverConnector.Store(connector);
    _singleton->StartCoroutine(_singleton->ConnectSequence(std::move(connector)));
}

std::shared_ptr<PlayerServerService::NetConnector> PlayerServerService::CreateConnector(
    NetProtocol protocol) {
    const auto* commandType = &Vantorel::Serialization::EnumInfoOf<Command>();
    auto onError = [](NetConnector& connector, const std::exception& e) {
        HandleSocketException(connector, e);
    };
    const int32_t mask = _settings.LogMask();
    std::shared_ptr<NetConnector> connector;
    // Initial takes the else branch, so an undecided first connection goes over UDP.
    if (protocol == NetProtocol::TCP) {
        connector = std::make_shared<TcpConnector>(
            std::string(connectorName), tcpReceiveBufferSize, sendBufferSize, Handler(), commandType, onError,
            [] { ConnectCallback(false); }, mask);
    } else {
        connector = std::make_shared<UdpConnector>(
            std::string(connectorName), Vantorel::UDP::NetManager::PossibleMtu[0], sendBufferSize, Handler(),
            commandType, onError, [] { ConnectCallback(true); }, mask);
    }
    if (_recordSource) connector->SetPlayerRecordSource(_recordSource);
    return connector;
}

// The connector is taken by value, so the coroutine shares its ownership across the frames spent
// waiting for DNS.
Engine::Task PlayerServerService::ConnectSequence(std::shared_ptr<NetConnector> connector) {
    while (!ServerAddressLookup::DnsFinished()) co_await Engine::NextFrame();
    // Failures are caught here so that the end of the sequence is still reached. If
    // _connectionRequest stayed set, each later Connect would turn back as if one were under way.
    try {
        Engine::Log::Info(Format("PlayerServer connection request. IPs from DNS: {0}",
                                 {ServerAddressLookup::DnsFinished()}));
        std::vector<IpAddress> ips = ServerAddressLookup::ServerIPs();
        // The configured addresses join the list only when DNS gave none. An empty setting is
        // skipped silently, an unreadable one with a warning.
        if (ips.empty()) {
            for (const std::string* fallback : {&_settings.fallbackIpv4, &_settings.fallbackIpv6}) {
                if (auto address = IpAddress::Parse(*fallback)) {
                    ServerAddressLookup::AddServerIP(*address);
                } else if (!fallback->empty()) {
                    Engine::Log::Warning("Fallback address \"" + *fallback + "\" is not an IP address");
                }
            }
            // The vector is a copy, so it has to be read again to contain the addresses just
            // added.
            ips = ServerAddressLookup::ServerIPs();
        }
        // Switched on before the address is chosen, so supervision also watches a connector whose
        // connecting fails below.
        _connectionCheck = true;
        // An address chosen once is reused for reconnections, even if DNS has since returned
        // others, until ResetState empties it.
        std::string ipText = _ip.Get();
        if (ipText.empty()) {
            // A server on this device is reached over loopback, whatever networks the device has.
            const bool localServer = std::any_of(
                ips.begin(), ips.end(), [](const IpAddress& ip) { return ip.IsV4() && ip.IsLoopback(); });
            std::string error;
            const IpAddress chosen = ChooseAddress(ips, localServer || IsIpv4available(), _settings, error);
            // A non-empty error with a returned address means the fallback is in use, so it is
            // logged and connecting goes on.
            if (!error.empty()) Engine::Log::Error(error);
            ipText = chosen.text;
            _ip.Set(ipText);
        }
        if (ipText.empty()) throw std::invalid_argument("no server address to connect to");
        connector->Connect(ipText, _settings.port, connector.get(), {});
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
        Engine::Log::Error("ps_conn_exc");
    }
    // Cleared after success and failure alike. From here on, the stored connector itself holds off
    // a second Connect as long as it is not closing.
    _connectionRequest = false;
}

// Takes the first address of the wanted family, in list order. With an IPv6 address followed by an
// IPv4 one, ipv4Available = true picks the second and false the first. If the family is absent,
// error is set and that family's fallback returned; a fallback that does not parse throws.
IpAddress PlayerServerService::ChooseAddress(const std::vector<IpAddress>& serverIPs, bool ipv4Available,
                                             const PlayerServerSettings& settings, std::string& error) {
    const auto first = std::find_if(serverIPs.begin(), serverIPs.end(),
                                    [&](const IpAddress& ip) { return ip.IsV4() == ipv4Available; });
    if (first != serverIPs.end()) return *first;
    error = ipv4Available ? "ps_no_ipv4" : "ps_no_ipv6";
    const std::string& fallback = ipv4Available ? settings.fallbackIpv4 : settings.fallbackIpv6;
    if (auto address = IpAddress::Parse(fallback)) return *address;
    throw std::invalid_argument("fallback address \"" + fallback + "\" is not an IP address");
}

bool PlayerServerService::IsIpv4available() {
    // The namespace qualifier is needed: unqualified, the name would find this member, which takes
    // no addresses.
    return Wispmarsh::IsIpv4available(DeviceAddresses());
}

void PlayerServerService::Disconnect() {
    // Switched off first, so supervision does not take the intended closing for a failure and
    // reconnect.
    _connectionCheck = false;
    const auto connector = _serverConnector.Load();
    if (!connector) return;
    // The planned disconnect needs a live connection; Close follows in either case. The connector
    // stays stored, and the next Connect finds it there as the old one.
    if (connector->Connected()) connector->Disconnect();
    connector->Close("disconn");
    Engine::Log::Info("Disconnecting from Player Server...");
}

// Applies to connectors created from now on; an existing one keeps what CreateConnector gave it.
void PlayerServerService::SetPlayerRecordSource(PlayerRecordSource source) {
    _recordSource = std::move(source);
}

// ---- connector callbacks ------------------------------------------------------------------------

void PlayerServerService::ConnectCallback(bool udp) {
    // Records the transport that really connected, which also replaces Initial.
    _netProtocol = udp ? NetProtocol::UDP : NetProtocol::TCP;
    Engine::Log::Info(Format("PlayerServer connected via {0}", {NetProtocolName(_netProtocol.load())}));
    // Above zero only when supervision has given up on at least one connection since the last
    // success.
    if (const int32_t reconnections = _reconnections.load(); reconnections > 0) {
        const auto ip = IpAddress::Parse(_ip.Get());
        Engine::Log::Warning(Format("PlayerServer reconnected {0} {1} {2}",
                                    {NetProtocolName(_netProtocol.load()),
                                     ip ? ip->FamilyName() : std::string_view("Unknown"), reconnections}));
    }
    _reconnections = 0;
    // The secure call request matters for what follows: its reply brings the public key used to
    // encrypt the player requests.
    AsyncActionService::Add([] {
        SendServerTimeRequest();
        SendStartSecureCall();
    });
}

void PlayerServerService::HandleSocketException(NetConnector& connector, const std::exception& exception) {
    Engine::Log::Info(Format("Player Server exception {0}", {exception.what()}));
    const auto current = _serverConnector.Load();
    // A late error from a connector that has been replaced must not mark the new one as closing,
    // hence the comparison by identity.
    if (current.get() == &connector && !connector.Closing.load()) {
        Engine::Log::Info(Format("Player server disconnected with exception. Reconnecting.... Exception: {0}",
                                 {exception.what()}));
        // Only the flag: the connector writes its own closing reason right after this call.
        connector.Closing = true;
    }
}

bool PlayerServerService::HandleCommand(CommandObjectReader& reader, void*) {
    // Logged before the move below, which takes the reader's contents away.
    LogIf(_settings.logReceive, reader.CommandName());
    // The caller's reader is only lent for this call, so its contents move into an object that the
    // queued action owns until it has run.
    auto owned = std::make_shared<CommandObjectReader>(std::move(reader));
    AsyncActionService::Add([owned] { HandleOnMainThread(*owned); });
    // Means the command was accepted, not handled: errors during handling surface later, in
    // HandleOnMainThread, and do not reach the connector.
    return true;
}

void PlayerServerService::HandleOnMainThread(CommandObjectReader& reader) {
    try {
        // Commands without a case are ignored without a log line.
        switch (reader.CommandAs<Command>()) {
            case Command::StartSecureCall:
                HandleStartSecureCall(reader);
                break;
            case Command::GetPlayerData:
                ServerReplies::HandlePlayerData(reader, _settings.logReceive);
                break;
            case Command::GetLeaderboardPosition:
                ServerReplies::HandleLeaderboardPosition(reader);
                break;
            case Command::GetLeaderboards:
                ServerReplies::HandleLeaderboards(reader);
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        // No stack trace is kept for C++ exceptions; the slot stays in the line for its readers.
        Engine::Log::Error(Format("{0} {1} {2}", {reader.CommandName(), e.what(), ""}));
        if (const auto* serializer = dynamic_cast<const Vantorel::Serialization::SerializerException*>(&e))
            Engine::Log::Error(Format("Serialization object: {0}", {serializer->ObjectName()}));
        // After a reply that could not be handled, supervision stops, so a lost connection is not
        // rebuilt by itself until a Connect switches the check on again.
        _connectionCheck = false;
    }
}

void PlayerServerService::HandleStartSecureCall(CommandObjectReader& reader) {
    RSAParameters key;
    // Read into a local first: if this throws, the previous key stays in place.
    reader.DeserializeData(key);
    // Only the public half is used; a server that sends more has it dropped here.
    _publicKey = RSAParameters{};
    _publicKey.Exponent = std::move(key.Exponent);
    _publicKey.Modulus = std::move(key.Modulus);
    // Raised last, because a listener may at once send a request that encrypts with _publicKey.
    GameEvent::RaiseByType(GameEventType::SecureCallStarted);
}

// ---- requests ---------------------------------------------------------------------------------

void PlayerServerService::Send(Command command,
                               std::initializer_list<Vantorel::Serialization::ObjectRef> objects) {
    // Without a connector the request is dropped, not queued; a caller that still needs it has to
    // send it again.
    const auto connector = _serverConnector.Load();
    if (!connector) return;
    connector->SendCommand(command, objects);
}

void PlayerServerService::SendServerTimeRequest() {
    LogIf(_settings.logSend, "SendServerTimeRequest");
    Send(Command::ServerTime, {static_cast<float>(Engine::Time::GameTime())});
}

void PlayerServerService::SendStartSecureCall() {
    LogIf(_settings.logSend, "SendStartSecureCall");
    const int32_t version =
        Vantorel::Wispmarsh::Common::Utils::VersionConverter::GetVersionNumber(WISPMARSH_VERSION);
    Send(Command::StartSecureCall, {version});
}

// Encrypts with the key from the StartSecureCall reply, as SendGetPlayerDataRequest does, so both
// belong after SecureCallStarted.
void PlayerServerService::SendCreatePlayerRequest() {
    LogIf(_settings.logSend, "SendCreatePlayerRequest");
    const std::string proof =
        Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt(createPlayerCommand, _publicKey);
    Send(Command::CreatePlayer, {proof});
}

void PlayerServerService::SendGetPlayerDataRequest(const std::string& secureId) {
    LogIf(_settings.logSend, "SendGetPlayerDataRequest");
    const std::string encrypted =
        Vantorel::Wispmarsh::Common::Utils::AsymmetricCryptoUtil::Encrypt(secureId, _publicKey);
    Send(Command::GetPlayerData, {encrypted});
}

// The name is read from the player record, so the record has to be changed before this call. The
// same holds for the country in SendChangePlayerLocation.
void PlayerServerService::SendChangePlayerName() {
    LogIf(_settings.logSend, "SendChangePlayerName");
    Send(Command::ChangePlayerName, {PlayerDataService::Data().Name});
}

void PlayerServerService::SendChangePlayerLocation() {
    LogIf(_settings.logSend, "SendChangePlayerLocation");
    Send(Command::ChangePlayerLocation, {PlayerDataService::Data().CountryCode});
}

void PlayerServerService::SendGetLeaderboardPosition() {
    LogIf(_settings.logSend, "SendGetLeaderboardPosition");
    Send(Command::GetLeaderboardPosition, {PlayerDataService::Data().RecordDistance});
}

void PlayerServerService::SendGetLeaderboards() {
    LogIf(_settings.logSend, "SendGetLeaderboards");
    const auto& record = PlayerDataService::Data();
    Send(Command::GetLeaderboards, {record.Name, record.CountryCode});
}

// ---- supervision ------------------------------------------------------------------------------

void PlayerServerService::HandleConnection() {
    // An error escaping here would end the communication thread, and with it all reconnecting.
    try {
        // Nothing is checked before the first connector exists, nor while Connect, Disconnect or a
        // failed reply has switched the check off.
        if (!_connectionCheck.load() || !_serverConnector.Load()) return;
        // Read again: the main thread may have dropped the connector since (the check then
        // reconnects for want of one).
        const auto connector = _serverConnector.Load();
        // Without a connector only the transport is filled in, taken from the one planned next;
        // the other fields keep their defaults.
        ConnectorState state;
        if (connector)
            state = ConnectorState::Of(*connector, IsUdp(connector.get()), SinceClosingMs(*connector));
        else
            state.udp = _netProtocol.load() == NetProtocol::UDP;
        const SupervisionStep step = CheckConnection(state, _settings);
        switch (step.action) {
            case SupervisionStep::Action::None:
                break;
            case SupervisionStep::Action::SendKeepAlive:
                // The connector can be null at this point, so this relies on CheckConnection
                // asking for a keep-alive only when the state came from a connector.
                connector->SendKeepAlive();
                break;
            case SupervisionStep::Action::Reconnect:
                if (!step.warning.empty()) Engine::Log::Warning(step.warning);
                ReconnectFailedConnection(step.reason);
                break;
        }
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("PlayerServer supervision failed: ") + e.what());
    }
}

void PlayerServerService::ReconnectFailedConnection(const std::string& reason) {
    // Set before Connect is queued, so the new connector is built for TCP even when the lost one
    // used UDP.
    _netProtocol = NetProtocol::TCP;
    // Counts failures since the last successful connection; ConnectCallback and ResetState set it
    // back to 0.
    const int32_t reconnections = ++_reconnections;
    // Given up on: the next Connect rebuilds it instead of taking it for a live connection.
    if (const auto connector = _serverConnector.Load(); connector && !connector->Closing.load())
        connector->Close(reason);
    // Off until the connect sequence runs, so the same failure is not counted every 100 ms.
    _connectionCheck = false;
    // With maxReconnectionAttempts = 3, the first and second failures queue a Connect and the
    // third gives up. A later Connect from elsewhere still gets its try, but if that fails the
    // count is 4 and no retry follows.
    if (reconnections < _settings.maxReconnectionAttempts) {
        // Queued because Connect starts a coroutine on the component, while supervision runs on
        // the communication thread.
        AsyncActionService::Add([] { Connect("Reconnection"); });
        Engine::Log::Info(Format("Reconnecting to Player Server {0} {1}", {reconnections, reason}));
    } else {
        Engine::Log::Info(Format("Reconnecting to Player Server failed {0}", {reason}));
    }
}

// ---- lifecycle --------------------------------------------------------------------------------

void PlayerServerService::Awake() {
    _singleton = this;
    // Clears what an earlier instance left in the static state, before this one's settings are
    // applied.
    ResetState();
    // Copies only the settings part, so overrides change the copy read by the static functions and
    // not the component's own fields.
    _settings = static_cast<const PlayerServerSettings&>(*this);
    ApplyOverrides(_settings, OverrideSources::Current());
    // Has to follow ResetState, which puts the transport back to Initial.
    _netProtocol = _settings.netProtocol;
    _lifecycleListener = Engine::Platform::Lifecycle().AddListener([this](Engine::AppEvent e) {
        if (e == Engine::AppEvent::Pause) OnApplicationPause(true);
        if (e == Engine::AppEvent::Resume) OnApplicationPause(false);
        if (e == Engine::AppEvent::Quit) OnApplicationQuit();
    });
    // Started after the settings are complete, because HandleConnection reads them on the
    // communication thread.
    NetCommunicator::Start(&HandleConnection);
    ServerAddressLookup::FetchIPsFromDNS(_settings.host);
}

void PlayerServerService::OnDestroy() {
    // The listener captures this instance, so it is removed even when a newer instance has taken
    // over.
    Engine::Platform::Lifecycle().RemoveListener(_lifecycleListener);
    // The static state then belongs to the newer instance, and resetting it would cut that
    // instance's connection.
    if (_singleton != this) return;
    ResetState();
    _singleton = nullptr;
}

// Pausing stops communication but leaves the connector stored. A resume without an earlier pause
// does nothing, so the communicator is not started a second time.
void PlayerServerService::OnApplicationPause(bool pause) {
    Engine::Log::Info(Format("PlayerServerService OnApplicationPause {0}", {pause}));
    if (pause) {
        _gamePaused = true;
        ServerAddressLookup::Clear();
        NetCommunicator::Stop();
    } else if (_gamePaused) {
        _gamePaused = false;
        // The pause emptied the address list, so it is fetched anew; an address already held in
        // _ip is still preferred by ConnectSequence.
        ServerAddressLookup::FetchIPsFromDNS(_settings.host);
        NetCommunicator::Start(&HandleConnection);
    }
}

void PlayerServerService::OnApplicationQuit() {
    // Where the game never goes to the background (desktops), quitting is the planned disconnect
    // that hands the record's progress to the server; on phones that happened on the way out.
    if (!SceneService::HandlesBackground() && Connected()) Disconnect();
    _gamePaused = true;
    NetCommunicator::Stop();
}

void PlayerServerService::ResetState() {
    // Stopped first, so supervision does not work on the state while it is being cleared.
    NetCommunicator::Stop();
    // The exchange empties the slot in one step, so later loads find no connector while this one
    // is being closed.
    if (auto connector = _serverConnector.Exchange(nullptr)) connector->CloseSocket("quit");
    _connectionRequest = false;
    _connectionCheck = false;
    _reconnections = 0;
    _netProtocol = NetProtocol::Initial;
    _publicKey = RSAParameters{};
    _ip.Set({});
    ServerAddressLookup::Clear();
}

// Settings are registered one by one under their names; a new one stays unregistered until it is
// listed here too.
void PlayerServerService::Describe(Engine::TypeBuilder<PlayerServerService>& t) {
    t.Field("netProtocol", &PlayerServerService::netProtocol)
        .Field("host", &PlayerServerService::host)
        .Field("fallbackIpv4", &PlayerServerService::fallbackIpv4)
        .Field("fallbackIpv6", &PlayerServerService::fallbackIpv6)
        .Field("port", &PlayerServerService::port)
        .Field("logConnection", &PlayerServerService::logConnection)
        .Field("logSend", &PlayerServerService::logSend)
        .Field("logSendProblem", &PlayerServerService::logSendProblem)
        .Field("logReceive", &PlayerServerService::logReceive)
        .Field("logKeepalive", &PlayerServerService::logKeepalive)
        .Field("logError", &PlayerServerService::logError)
        .Field("pingInterval", &PlayerServerService::pingInterval)
        .Field("disconnectTimeout", &PlayerServerService::disconnectTimeout)
        .Field("connectionWindow", &PlayerServerService::connectionWindow)
        .Field("reconnectionInterval", &PlayerServerService::reconnectionInterval)
        .Field("maxReconnectionAttempts", &PlayerServerService::maxReconnectionAttempts);
}

}  // namespace Wispmarsh
