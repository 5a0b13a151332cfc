// The game and its server end to end: a headless game client booted from the real boot scene,
// talking to a wispmarsh-server process on loopback.
#include <gtest/gtest.h>

#include "OnlineTestSupport.h"
#include "engine/core/Lookup.h"
#include "localisation/TranslationService.h"
#include "net/connectors/NetCommunicator.h"
#include "net/connectors/TcpConnector.h"
#include "net/connectors/UdpConnector.h"
#include "net/connectors/testing/ClientFlow.h"
#include "online/LocationSelectorItemController.h"
#include "online/SelectorPopupController.h"
#include "online/SettingsController.h"
#include "shell/GameService.h"

namespace {

using namespace OnlineTest;
using Vantorel::Wispmarsh::Connectors::NetCommunicator;
using Vantorel::Wispmarsh::Connectors::TcpConnector;
using Vantorel::Wispmarsh::Connectors::UdpConnector;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;
using Wispmarsh::NetProtocol;
using Wispmarsh::PlayerDataService;
using Wispmarsh::PlayerServerService;
using Wispmarsh::SceneService;

// dynamic_cast of a null pointer gives null, so without a connector both this and OverTcp return
// false; neither is the opposite of the other.
bool OverUdp() {
    return dynamic_cast<UdpConnector*>(PlayerServerService::ServerConnector().get()) != nullptr;
}
bool OverTcp() {
    return dynamic_cast<TcpConnector*>(PlayerServerService::ServerConnector().get()) != nullptr;
}

// The record the server holds for a secure id, once pred holds for it (a Disconnect is stored
// after it arrives, and nothing answers it). The look-up asks for the leaderboards as well, which
// hands the server a name and a location: the player's own, so they stay as they are.
FlowResult ServerRecordWhen(
    int port, const std::string& secureId, const std::string& name, const std::string& country,
    const std::function<bool(const Wispmarsh::PlayerDataService::PlayerData&)>& pred) {
    // The look-up logs in as the same player in a client of its own. It sends no Disconnect,
    // because that is the message that stores a record and the look-up should leave the stored one
    // as it found it.
    ClientFlow::Options login;
    login.port = port;
    login.secureId = secureId;
    login.name = name;
    login.country = country;
    login.sendDisconnect = false;
    FlowResult result;
    // The deadline is tested between attempts, so there is at least one look-up and the last one
    // may run past it. On a timeout the last result is returned even though pred did not hold, so
    // callers have to check the value they waited for.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        result = ClientFlow::Run(login, 3000);
        // ok is tested first, so pred sees no record from a failed login.
        if (result.ok && pred(result.record)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return result;
}

// A missing file leaves the bytes empty, and DecodeSavedGame decides what that means. The extra
// parentheses around the first iterator keep the line from being parsed as a function declaration.
std::optional<std::string> CloudSecureId(const fs::path& cloudFolder) {
    std::ifstream in(cloudFolder / "WispmarshSave.save", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Wispmarsh::CloudSaveService::DecodeSavedGame(bytes);
}

// Gives each test a temporary folder for the server's and the client's files. Servers and games
// are locals of the test bodies, so they are gone before TearDown removes the folder. The log
// catcher lives as long as the test, so its counts run on across restarts of the game.
class OnlineFlow : public ::testing::Test {
protected:
    void SetUp() override { home = TempHome("flow"); }
    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    fs::path home;
    TestSupport::LogCatcher log{true};
};

TEST_F(OnlineFlow, FreshInstallCreatesThePlayerAndARestartGetsItsRecord) {
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord()) << "a new player's record arrives";
    EXPECT_TRUE(OverUdp()) << "the first connection of an installation goes over UDP";
    EXPECT_EQ(PlayerServerService::CurrentNetProtocol(), NetProtocol::UDP);
    // Copied, to be compared with the id in use after the restart.
    const std::string secureId = PlayerDataService::SecureId();
    ASSERT_FALSE(secureId.empty());
    EXPECT_TRUE(fs::exists(game.DataFile("secureid.gd")));
    EXPECT_EQ(CloudSecureId(game.CloudFolder()), secureId)
        << "the new secure id is written to the cloud save";
    EXPECT_FALSE(log.Contains(secureId)) << "the secure id is never logged";
    EXPECT_EQ(PlayerDataService::Data().Name, Wispmarsh::GamesService::Current().UserName().substr(0, 15))
        << "a player without a name takes the games service's";

    // Progress reaches the server only with the planned disconnect; no screen saved the record.
    auto& record = PlayerDataService::Data();
    // record refers to the live data, so these values exist in memory but in no file until
    // Disconnect sends them to the server.
    record.Xp = 300;
    record.RecordDistance = 1234;
    record.Name = "Mira";
    PlayerServerService::Disconnect();
    // Waits until the server has stored the record; quitting and booting earlier could fetch the
    // old one.
    const FlowResult stored =
        ServerRecordWhen(server.Port(), secureId, "Mira", "", [](const auto& r) { return r.Xp == 300; });
    ASSERT_EQ(stored.record.Xp, 300) << stored.error;
    game.Quit();
    // Without a local file the restart begins with a new record, so the 300 XP found later can
    // only have come from the server.
    ASSERT_FALSE(fs::exists(game.DataFile("player.gd")));

    // The same GameClient boots again on the same folder, so it finds the secure id that the first
    // run left there.
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    EXPECT_TRUE(log.Contains("Player Server Connect from source PlayerDataService Init"));
    EXPECT_EQ(PlayerDataService::SecureId(), secureId) << "the restart logs in, it does not create a player";
    EXPECT_EQ(PlayerDataService::Data().Xp, 300) << "the server's record has more XP than the new local one";
    EXPECT_EQ(PlayerDataService::Data().RecordDistance, 1234);
    EXPECT_EQ(PlayerDataService::Data().Name, "Mira");
    EXPECT_EQ(PlayerDataService::Data().Id, stored.record.Id);
    // One, although the first run loaded a record too: the count starts afresh with the restart.
    EXPECT_EQ(game.RecordsLoaded(), 1);

    // The end screen and the leaderboards ask on demand; the name and location travel with the boards.
    PlayerDataService::Data().CountryCode = "DE";
    PlayerServerService::SendGetLeaderboardPosition();
    PlayerServerService::SendGetLeaderboards();
    // The two requests are answered separately, so the wait goes on until both time stamps have
    // left MinValue.
    ASSERT_TRUE(game.RunUntil([] {
        return Wispmarsh::LeaderboardStamps::LeaderboardsUpdateTime() !=
                   Vantorel::Serialization::DateTime::MinValue() &&
               Wispmarsh::LeaderboardStamps::LeaderboardPositionUpdateTime() !=
                   Vantorel::Serialization::DateTime::MinValue();
    }));
    // This player is the only one on a fresh server, so the position must be 1.
    EXPECT_EQ(Wispmarsh::GameService::GameDataModel()->leaderboardPosition, 1);
    const auto world = Wispmarsh::GameService::WorldLeaderboard()->leaderboard;
    ASSERT_TRUE(world);
    EXPECT_EQ(world->Country, "XX");
    // Guards the access to Items[0] below.
    ASSERT_FALSE(world->Items.empty());
    EXPECT_EQ(world->Items[0].Name, "Mira");
    EXPECT_EQ(world->Items[0].RecordDistance, 1234);
    const auto country = Wispmarsh::GameService::CountryLeaderboard()->leaderboard;
    ASSERT_TRUE(country);
    EXPECT_EQ(country->Country, "DE");
}

// Follows a choice made in the settings popup to the server, with no Disconnect in between that
// could have carried it.
TEST_F(OnlineFlow, ALocationChosenInTheSettingsReachesTheServerAtOnce) {
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    Wispmarsh::TranslationService::SetLanguage("English");  // as the loading screen does
    Engine::Node* screen = game.OpenScreen("UI/Settings");
    ASSERT_TRUE(screen);
    game.Frame();
    screen->GetComponent<Wispmarsh::SettingsController>()->OpenLocationSelector();
    Engine::Node* list = Wispmarsh::SelectorPopupController::Current()->ListPanel();
    // Makes sure the popup has been filled; on an empty list the loop would choose nothing.
    ASSERT_GT(list->ChildCount(), 100u);
    for (size_t i = 0; i < list->ChildCount(); ++i) {
        auto* item = list->Child(i)->GetComponent<Wispmarsh::LocationSelectorItemController>();
        if (item->Key() == "FR") item->OnSelected();
    }
    EXPECT_EQ(PlayerDataService::Data().CountryCode, "FR");
    // Keeps the client running for a while so the change can go out before the server is asked.
    game.RunFor(300);
    // Read back before the look-up's own leaderboards request hands the server a location.
    const FlowResult stored = ServerRecordWhen(server.Port(), PlayerDataService::SecureId(), "", "",
                                               [](const auto& r) { return r.CountryCode == "FR"; });
    EXPECT_EQ(stored.record.CountryCode, "FR") << stored.error;
}

TEST_F(OnlineFlow, AnUnreadableReplyStopsSupervisionUntilTheNextConnect) {
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    ASSERT_TRUE(PlayerServerService::ConnectionCheck());
    // A copy of the whole record, to show later that a reply read halfway changes none of it.
    const auto before = PlayerDataService::Data();

    // As a socket thread hands it over: a record reply cut off after four bytes.
    const std::vector<uint8_t> body{
        static_cast<uint8_t>(Vantorel::Wispmarsh::Common::Enums::Command::GetPlayerData), 5, 0, 0, 0};
    Vantorel::Commands::CommandObjectReader reader(
        &Vantorel::Serialization::EnumInfoOf<Vantorel::Wispmarsh::Common::Enums::Command>(),
        std::vector<uint8_t>(body));
    // True means the command was taken, not that its contents could be read. The failure shows in
    // the wait that follows, when supervision goes off.
    EXPECT_TRUE(PlayerServerService::HandleCommand(reader, nullptr));
    ASSERT_TRUE(game.RunUntil([] { return !PlayerServerService::ConnectionCheck(); }));
    EXPECT_TRUE(log.Contains("GetPlayerData "));
    EXPECT_TRUE(log.Contains("Serialization object: "));
    EXPECT_EQ(PlayerDataService::Data(), before);
    EXPECT_EQ(game.RecordsLoaded(), 1);

    // The socket was never closed, so this Connect finds a live connection and its visible effect
    // is to turn supervision back on.
    PlayerServerService::Connect("Leaderboard");
    EXPECT_TRUE(PlayerServerService::ConnectionCheck()) << "a live connection is supervised again";
    EXPECT_TRUE(PlayerServerService::Connected());
}

// Each round uses a folder of its own and so boots as a new installation, while the server is
// shared. A record has to arrive in both rounds: with the unknown name, that proves the fallback
// leads to a reachable server.
TEST_F(OnlineFlow, HostNamesAreResolvedAndAnUnknownOneFallsBack) {
    ServerProcess server(home / "server");
    struct Case {
        const char* host;
        bool resolved;
    };
    for (const Case c : {Case{"localhost", true}, Case{"no-such-host.invalid", false}}) {
        SCOPED_TRACE(c.host);
        ClientSettings settings;
        settings.host = c.host;
        GameClient game(home / c.host, server.Port(), settings);
        // The log is shared by both rounds, so the counts are taken before booting and compared as
        // differences: one look-up per boot, and one failure for the unknown name alone.
        const size_t lookups = log.Count("Dns Lookup time:");
        const size_t failures = log.Count("ps_dns_lookup_failed");
        game.Boot();
        ASSERT_TRUE(game.WaitForRecord());
        EXPECT_EQ(log.Count("Dns Lookup time:"), lookups + 1);
        EXPECT_EQ(log.Count("ps_dns_lookup_failed"), failures + (c.resolved ? 0 : 1));
    }
    // Neither host is an IP address, so the branch that does without a look-up must not have been
    // taken.
    EXPECT_FALSE(log.Contains("Host is set with IP"));
}

// Gives the server and the device records with the same 200 XP but different contents, then
// restarts. The server's record wins with more XP, as in the restart test above; a tie must leave
// the local one untouched.
TEST_F(OnlineFlow, EqualXpKeepsTheLocalRecordWhole) {
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    const std::string secureId = PlayerDataService::SecureId();
    PlayerDataService::Data().Xp = 200;
    PlayerDataService::Data().Name = "Tam";
    PlayerDataService::Data().CountryCode = "DE";
    PlayerServerService::Disconnect();
    // Proves that the server really holds the other name before the local record is changed.
    // Without this, the restart might have nothing to choose between.
    ASSERT_EQ(
        ServerRecordWhen(server.Port(), secureId, "Tam", "DE", [](const auto& r) { return r.Xp == 200; })
            .record.Name,
        "Tam");
    // The device keeps the same XP with another name and location.
    PlayerDataService::Data().Name = "Local";
    PlayerDataService::Data().CountryCode = "FR";
    PlayerDataService::Data().SwingPower = 4;
    // Saved explicitly, since the restart must find this record on disk; otherwise it would begin
    // with a new one and there would be no tie.
    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    game.Quit();

    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    EXPECT_EQ(PlayerDataService::Data().Name, "Local");
    EXPECT_EQ(PlayerDataService::Data().CountryCode, "FR");
    EXPECT_EQ(PlayerDataService::Data().SwingPower, 4);
    EXPECT_EQ(PlayerDataService::Data().Id, 0) << "nothing of the server's record is merged";
}

TEST_F(OnlineFlow, FiveFailuresStopReconnectingAndOpeningTheLeaderboardsConnectsAgain) {
    // The port is chosen before there is a server, so that the server started further down can
    // take the very port the client has been trying.
    const int port = FreePort();  // nothing listens yet
    GameClient game(home / "client", port);
    game.Boot();
    ASSERT_TRUE(game.RunUntil([] { return PlayerServerService::Reconnections() >= 5; }, 20000));
    EXPECT_FALSE(PlayerServerService::ConnectionCheck());
    EXPECT_TRUE(log.Contains("Reconnecting to Player Server failed"));
    game.RunFor(1500);
    EXPECT_EQ(PlayerServerService::Reconnections(), 5) << "no attempt after the limit";
    // Four, not five: the first of the five failures was the connection made at boot, and four
    // reconnections followed it.
    EXPECT_EQ(log.Count("Player Server Connect from source Reconnection"), 4u);
    EXPECT_TRUE(OverTcp()) << "every reconnection goes over TCP";

    // Opening the leaderboards asks for the connection again, and the rankings follow the record.
    ServerProcess server(home / "server", port);
    // With a name and a location in the record the screen has no need for the sign-in and goes
    // straight to asking for the rankings.
    PlayerDataService::Data().Name = "Mira";
    PlayerDataService::Data().CountryCode = "DE";
    Engine::Node* screen = game.OpenScreen("UI/Leaderboard");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(game.WaitForRecord());
    EXPECT_TRUE(log.Contains("Player Server Connect from source Leaderboard"));
    // The record arrives first and the rankings after it, so the panel needs a wait of its own.
    ASSERT_TRUE(game.RunUntil([&] { return Engine::FindNode(*screen, "Middle")->IsShown(); }));
    EXPECT_FALSE(Engine::FindNode(*screen, "Loading")->IsShown());
    ASSERT_TRUE(Wispmarsh::GameService::WorldLeaderboard()->leaderboard);
    EXPECT_EQ(Wispmarsh::GameService::WorldLeaderboard()->leaderboard->Country, "XX");
    EXPECT_TRUE(PlayerServerService::Connected());
    EXPECT_TRUE(PlayerServerService::ConnectionCheck());
    EXPECT_EQ(PlayerServerService::Reconnections(), 0) << "a successful connection resets the counter";
    EXPECT_TRUE(OverTcp());
    // The number at the end is the count of failures before the success, written before the
    // counter goes back to 0.
    EXPECT_TRUE(log.Contains("PlayerServer reconnected TCP InterNetwork 5"));
}

TEST_F(OnlineFlow, ALostUdpConnectionComesBackOverTcp) {
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    ASSERT_TRUE(OverUdp());
    const int32_t id = PlayerDataService::Data().Id;

    // A new server process knows nothing of the UDP session: the client hears silence.
    server.Stop(SIGKILL);
    server.Start();
    // The first argument is the total number of records loaded: the one from the boot and the one
    // from the reconnection.
    ASSERT_TRUE(game.WaitForRecord(2, 15000)) << "supervision notices the silence and reconnects";
    EXPECT_TRUE(log.Contains("PlayerServer Keepalive timeout"));
    EXPECT_TRUE(log.Contains("Reconnecting to Player Server 1 timeout_udp"));
    EXPECT_TRUE(OverTcp());
    EXPECT_EQ(PlayerServerService::CurrentNetProtocol(), NetProtocol::TCP);
    EXPECT_TRUE(log.Contains("PlayerServer reconnected TCP InterNetwork 1"));
    EXPECT_EQ(PlayerServerService::Reconnections(), 0);
    EXPECT_EQ(PlayerDataService::Data().Id, id);
    EXPECT_EQ(game.RecordsLoaded(), 2) << "every reconnection reloads the record";
}

TEST_F(OnlineFlow, AStreamTheServerClosedIsRebuiltAfterTheReconnectionInterval) {
    ServerProcess server(home / "server");
    // TCP is set explicitly, because a new installation would otherwise begin over UDP, where the
    // server's end is not reported as a closed stream.
    ClientSettings settings;
    settings.netProtocol = "TCP";
    settings.disconnectTimeout = 60000;  // only the close may bring the reconnection
    GameClient game(home / "client", server.Port(), settings);
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    ASSERT_TRUE(OverTcp());

    // A stopped server closes the stream; the connector's clocks stop with it.
    server.Stop(SIGTERM);
    // Waiting for the flag makes sure the client has seen the close before a new server appears on
    // the port. The reason recorded here, closecomm, comes back as the last part of the
    // reconnection message below.
    ASSERT_TRUE(game.RunUntil([] { return PlayerServerService::ServerConnector()->Closing.load(); }));
    EXPECT_EQ(PlayerServerService::ServerConnector()->ClosingReason.Get(), "closecomm");
    server.Start();
    ASSERT_TRUE(game.WaitForRecord(2, 10000));
    EXPECT_TRUE(log.Contains("Reconnecting to Player Server 1 closed_tcp_closecomm"));
    EXPECT_TRUE(PlayerServerService::Connected());
}

TEST_F(OnlineFlow, BackgroundDisconnectsWithTheRecordAndForegroundReconnects) {
    // The switch is global, so Restore turns it off again even when an ASSERT leaves the test
    // early. Being declared before the server and the game, it is destroyed after them.
    SceneService::SetHandlesBackground(true);
    struct Restore {
        ~Restore() { SceneService::SetHandlesBackground(false); }
    } restore;
    ServerProcess server(home / "server");
    GameClient game(home / "client", server.Port());
    game.Boot();
    ASSERT_TRUE(game.WaitForRecord());
    const std::string secureId = PlayerDataService::SecureId();
    auto& record = PlayerDataService::Data();
    record.Xp = 450;
    record.RecordDistance = 2000;
    record.Milestone = 2;

    // No frame runs before the checks: the handler has to save the state, disconnect and stop
    // supervision before Notify returns, since a paused app may get no further frames.
    Engine::Platform::Lifecycle().Notify(Engine::AppEvent::Pause);
    EXPECT_FALSE(SceneService::Ready());
    EXPECT_TRUE(SceneService::GamePaused());
    EXPECT_FALSE(PlayerServerService::Connected());
    EXPECT_FALSE(PlayerServerService::ConnectionCheck());
    EXPECT_FALSE(NetCommunicator::Running()) << "no supervision while in the background";
    // The reason of a planned disconnect, unlike those of a timeout or a closed stream, which
    // count as failures and lead to a reconnection over TCP.
    EXPECT_EQ(PlayerServerService::ServerConnector()->ClosingReason.Get(), "disconn");
    const FlowResult stored = ServerRecordWhen(server.Port(), secureId, record.Name, record.CountryCode,
                                               [](const auto& r) { return r.Xp == 450; });
    EXPECT_EQ(stored.record.Xp, 450) << "the disconnect carried the record";
    EXPECT_EQ(stored.record.RecordDistance, 2000);
    // The frames go on here, so a reconnection that was still planned would have had time to show.
    game.RunFor(300);
    EXPECT_EQ(game.RecordsLoaded(), 1) << "nothing reconnects while in the background";

    Engine::Platform::Lifecycle().Notify(Engine::AppEvent::Resume);
    EXPECT_FALSE(SceneService::GamePaused());
    EXPECT_TRUE(NetCommunicator::Running());
    // The second record shows that Resume made a new connection and did not just lift the pause.
    ASSERT_TRUE(game.WaitForRecord(2));
    EXPECT_TRUE(PlayerServerService::Connected());
    EXPECT_TRUE(OverUdp()) << "a planned disconnect is no failure: the transport stays";
    // Both sides hold 450 XP by now, the server through the disconnect, so the progress must
    // survive the reload whichever record is kept.
    EXPECT_EQ(PlayerDataService::Data().Xp, 450);
    EXPECT_EQ(PlayerDataService::Data().RecordDistance, 2000);
    EXPECT_EQ(PlayerDataService::Data().Milestone, 2);
    EXPECT_TRUE(log.Contains("Player Server Connect from source SceneService OnApplicationPause"));
}

}  // namespace
