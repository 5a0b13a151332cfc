// The game's whole conversation with the real server on loopback, over TCP and over UDP.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <future>

#include "net/Vantorel.Commands/CommandObjectWriter.h"
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/connectors/testing/ClientFlow.h"
#include "server/GameLogic.h"
#include "tests/connectors/LossyUdpProxy.h"
#include "tests/connectors/TestServer.h"

namespace {

using namespace WispmarshTest;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

class ServerFlow : public ::testing::TestWithParam<Transport> {
protected:
    ClientFlow::Options Options(int32_t port, std::string secureId = {}) {
        ClientFlow::Options o;
        o.transport = GetParam();
        o.port = port;
        o.secureId = std::move(secureId);
        return o;
    }
    // Disconnect is answered by nothing, so a later login shows when it has been stored.
    FlowResult LoginUntil(int32_t port, const std::string& secureId,
                          const std::function<bool(const PlayerData&)>& pred) {
        FlowResult result;
        Eventually([&] {
            result = ClientFlow::Run(Options(port, secureId), 5000);
            return result.ok && pred(result.record);
        });
        return result;
    }
};

TEST_P(ServerFlow, CreatesPlayerKeepsProgressAndSurvivesRestart) {
    TestServer server;
    auto create = Options(server.Port());
    create.name = "Mira";
    create.country = "DE";
    create.play = [](PlayerData& p) {
        p.Xp = 500;
        p.RecordDistance = 1234;
        p.SwingPower = 3;
        p.Id = 999;  // a forged id must not matter
    };
    const FlowResult created = ClientFlow::Run(create, 5000);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_EQ(created.secureId.size(), 32u);
    EXPECT_GT(created.record.Id, 0);
    EXPECT_EQ(created.record.Xp, 0);
    ASSERT_FALSE(created.boards.empty());
    EXPECT_EQ(created.boards[0].Country, "XX");
    ASSERT_EQ(created.boards.size(), 2u);
    EXPECT_EQ(created.boards[1].Country, "DE");

    FlowResult loggedIn =
        LoginUntil(server.Port(), created.secureId, [](const PlayerData& p) { return p.Xp == 500; });
    ASSERT_TRUE(loggedIn.ok) << loggedIn.error;
    EXPECT_EQ(loggedIn.record.Id, created.record.Id);
    EXPECT_EQ(loggedIn.record.Xp, 500);
    EXPECT_EQ(loggedIn.record.RecordDistance, 1234);
    EXPECT_EQ(loggedIn.record.SwingPower, 3);
    EXPECT_EQ(loggedIn.record.Name, "Mira");
    EXPECT_EQ(loggedIn.record.CountryCode, "DE");
    EXPECT_TRUE(loggedIn.secureId.empty()) << "a login must not hand out the secure id again";
    EXPECT_EQ(loggedIn.position, 1);
    ASSERT_FALSE(loggedIn.boards.empty());
    ASSERT_FALSE(loggedIn.boards[0].Items.empty());
    EXPECT_EQ(loggedIn.boards[0].Items[0].Id, created.record.Id);
    EXPECT_EQ(loggedIn.boards[0].Items[0].RecordDistance, 1234);

    // A second, better player moves the first one down on both boards.
    auto rival = Options(server.Port());
    rival.name = "Tam";
    rival.country = "DE";
    rival.play = [](PlayerData& p) { p.RecordDistance = 5000; };
    const FlowResult rivalCreated = ClientFlow::Run(rival, 5000);
    ASSERT_TRUE(rivalCreated.ok) << rivalCreated.error;
    auto again = Options(server.Port(), created.secureId);
    again.name = "Mira";
    again.country = "DE";
    FlowResult ranked;
    ASSERT_TRUE(Eventually([&] {
        ranked = ClientFlow::Run(again, 5000);
        return ranked.ok && ranked.boards.size() == 2 && ranked.boards[0].Position == 2;
    }));
    EXPECT_EQ(ranked.boards[1].Position, 2);
    EXPECT_EQ(ranked.boards[0].Items.at(0).Name, "Tam");

    server.Restart();
    const FlowResult afterRestart = ClientFlow::Run(Options(server.Port(), created.secureId), 5000);
    ASSERT_TRUE(afterRestart.ok) << afterRestart.error;
    EXPECT_EQ(afterRestart.record.Xp, 500);
    EXPECT_EQ(afterRestart.record.Id, created.record.Id);
}

TEST_P(ServerFlow, UnknownSecureIdGetsNoRecord) {
    TestServer server;
    // Waits for the server to have refused the login, however long the steps before take on a
    // busy machine, then a while for an answer that must not come.
    auto done = std::make_shared<std::promise<FlowResult>>();
    auto flow = ClientFlow::Start(Options(server.Port(), "00000000000000000000000000000000"),
                                  [done](const FlowResult& result) { done->set_value(result); });
    EXPECT_TRUE(
        Eventually([&] { return server.Server().Logic().Counters().rejectedRequests.load() >= 1; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flow->Abort("timeout");
    const FlowResult result = done->get_future().get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "timeout waiting for GetPlayerData");
}

INSTANTIATE_TEST_SUITE_P(Transports, ServerFlow, ::testing::Values(Transport::Tcp, Transport::Udp),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Udp"; });

TEST(ServerFlowLossy, UdpFlowCompletesWithFivePercentLoss) {
    TestServer server;
    int64_t dropped = 0;
    std::string secureId;
    for (uint64_t seed : {11u, 12u, 13u}) {
        LossyUdpProxy proxy(static_cast<uint16_t>(server.Port()), 5.0, seed);
        ClientFlow::Options o;
        o.transport = Transport::Udp;
        o.port = proxy.Port();
        o.secureId = secureId;
        o.sendDisconnect = false;  // one unreliable datagram: its loss is not the point here
        const FlowResult result = ClientFlow::Run(o, 8000);
        ASSERT_TRUE(result.ok) << "seed " << seed << ": " << result.error;
        if (secureId.empty()) {
            secureId = result.secureId;
        } else {
            EXPECT_TRUE(result.secureId.empty());
        }
        dropped += proxy.Dropped();
    }
    EXPECT_EQ(server.Store().PlayerCount(), 1);
    RecordProperty("dropped", static_cast<int>(dropped));
}

}  // namespace

namespace {

// A server on every address answers each client from the address that client used; the
// client takes datagrams from no other.
TEST(ServerFlowAddresses, UdpAnswersFromTheAddressTheClientUsed) {
    WispmarshTest::TestServer server([](auto& c) { c.host = "0.0.0.0"; });
    for (const char* address : {"127.0.0.2", "127.0.0.1"}) {
        Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Options o;
        o.transport = Vantorel::Wispmarsh::Connectors::Testing::Transport::Udp;
        o.host = address;
        o.port = server.Port();
        const auto result = Vantorel::Wispmarsh::Connectors::Testing::ClientFlow::Run(o, 3000);
        EXPECT_TRUE(result.ok) << address << ": " << result.error;
    }
}

}  // namespace

namespace {

// A second server on a port in use fails to start, says so, and goes away cleanly; the first
// one keeps serving.
TEST(ServerStart, ATakenPortThrowsAndLeavesTheRunningServerAlone) {
    WispmarshTest::TestServer server;
    auto config = server.Config();
    config.port = server.Port();
    {
        GameServer second(config, server.Store(), server.Keys());
        EXPECT_THROW(second.Start(), std::system_error);
        second.Stop();  // nothing to stop; must not touch the sockets it never opened
    }
    ClientFlow::Options o;
    o.transport = Transport::Tcp;
    o.port = server.Port();
    const FlowResult result = ClientFlow::Run(o, 5000);
    EXPECT_TRUE(result.ok) << result.error;
}

}  // namespace

namespace {

using Vantorel::Commands::CommandObjectWriter;
using Vantorel::Wispmarsh::Common::Enums::Command;

// Appends one framed command to bytes.
template <class... Objects>
void AppendCommand(std::vector<uint8_t>& bytes, Command command, const Objects&... objects) {
    CommandObjectWriter writer(std::nullopt, 1024);
    ASSERT_TRUE(Vantorel::TCP::CommandObjectWriteHandler::NetSerialize(writer, command, {objects...}));
    const auto data = writer.DataContainer();
    bytes.insert(bytes.end(), data.begin(), data.begin() + writer.Position());
}

// A client that does not wait: it sends its creation and its goodbye (with the progress of a
// run) in one go, and hangs up at once. Creating is stored off the connection's thread, so
// the later commands wait for it, in order, and the hang-up waits for them.
TEST(ServerOrder, CommandsSentBehindACreationWaitForItEvenWhenTheClientHangsUp) {
    WispmarshTest::TestServer server;
    PlayerData progress;
    progress.Xp = 500;
    progress.RecordDistance = 77;
    progress.Name = "Pipelined";
    std::vector<uint8_t> bytes;
    AppendCommand(bytes, Command::CreatePlayer, server.Keys().Encrypt(server.Config().createPlayerProof));
    AppendCommand(bytes, Command::Disconnect, progress);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.Port())});
    asio::write(socket, asio::buffer(bytes));
    socket.shutdown(asio::ip::tcp::socket::shutdown_send);
    // The server answers the creation and then closes.
    std::vector<uint8_t> reply(4096);
    std::error_code ec;
    size_t received = 0;
    while (!ec) {
        received += socket.read_some(asio::buffer(reply), ec);
    }
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_GT(received, 0u);
    ASSERT_EQ(server.Store().PlayerCount(), 1);
    const auto stored = GameLogic::DecodeRecord(*server.Store().FindById(1));
    EXPECT_EQ(stored.Xp, 500);
    EXPECT_EQ(stored.RecordDistance, 77);
}

}  // namespace

namespace {

// Many commands in one send, far more than one read takes: every one is handled although the
// client sends nothing after them and nothing comes back (commands the server does not know
// are counted, not answered) to stir the connection.
TEST(ServerOrder, CommandsArrivingTogetherBeyondOneReadAreAllHandled) {
    WispmarshTest::TestServer server;
    constexpr int Commands = 1500;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < Commands; ++i) {
        bytes.insert(bytes.end(), {2, 1, 0, 0, 0, 99});
    }
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.Port())});
    asio::write(socket, asio::buffer(bytes));
    EXPECT_TRUE(Eventually([&] { return server.Server().Logic().Counters().commands.load() == Commands; }))
        << server.Server().Logic().Counters().commands.load() << " of " << Commands << " handled";
    EXPECT_EQ(server.Server().Logic().Counters().unknownCommands.load(), Commands);
}

}  // namespace
