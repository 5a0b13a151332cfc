// Datagrams from up to three client endpoints into the server's UDP side, without sockets: the
// handshake, the sessions' reliable messaging and the game logic behind it, over a real SQLite
// store. Input: one flags byte (bit 0: each endpoint first sends a correct handshake), then
// datagrams, each as [endpoint byte][2-byte big-endian length][bytes]. The store holds the
// player whose secure id the seeds log in with.
//
// What the server sends back goes through a client's UDP stack, as the game receives it: every
// datagram must be one the client understands and every reply one it can read. Once the server
// has stopped, no session is left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FuzzReplies.h"
#include "FuzzServerSetup.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketHandler.h"
#include "net/Vantorel.UDP/PacketType.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "server/GameServer.h"
#include "server/SqlitePlayerStore.h"

namespace {

using namespace Wispmarsh::Server;
using namespace Vantorel::UDP;

constexpr uint16_t FirstPort = 40001;
constexpr int Endpoints = 3;
constexpr size_t MaxDatagrams = 256;

struct Shared {
    ServerConfig config;
    SqlitePlayerStore& store = FuzzServer::Store();
    std::vector<uint8_t> handshake;

    Shared() {
        FuzzServer::Keys();  // quiets the log too
        config.handshakesPerSecond = 1e9;
        config.leaderboardSize = 10;
        Vantorel::Serialization::Serializer writer;
        writer.Serialize(Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey());
        handshake = writer.CopyData();
    }
};

// The game's side of one endpoint: reads what the server sent.
struct Client : Vantorel::Commands::ICommandHandler {
    Client() {
        auto ping = std::make_unique<PingHandler>(500, 3);
        auto messages = std::make_unique<MessageHandler>(
            200, 100, 64 * 1024, [](const ReliablePacket&) {}, [](const uint8_t*, int32_t) {}, 100, 6, [] {},
            ping.get());
        manager = std::make_unique<NetManager>(
            std::move(ping), std::move(messages), [](const uint8_t*, int32_t) {}, NetManager::PossibleMtu[0],
            0);
    }
    bool HandleCommand(Vantorel::Commands::CommandObjectReader& reader, void*) override {
        FuzzServer::CheckReply(reader.DataContainer());
        return true;
    }
    void Receive(std::span<const uint8_t> datagram) {
        if (datagram.empty() || datagram.size() > static_cast<size_t>(NetManager::PossibleMtu[0])) {
            FuzzServer::Fail("the server sent a datagram larger than its MTU");
        }
        // The handshake's answer: an empty address text (4 zero bytes) and the port.
        if (datagram.size() == 8 && datagram[0] == 0) return;
        if (datagram[0] < static_cast<uint8_t>(PacketType::Ping) ||
            datagram[0] > static_cast<uint8_t>(PacketType::ReliableOrdered)) {
            FuzzServer::Fail("the server sent a datagram of no known type");
        }
        packets.HandleIncommingData(datagram.data(), 0, static_cast<int32_t>(datagram.size()), *manager,
                                    nullptr, *this, FuzzServer::CommandInfo());
    }
    std::unique_ptr<NetManager> manager;
    PacketHandler packets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Shared shared;
    if (size < 1) return 0;
    std::mutex sentLock;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sent;
    {
        GameServer server(shared.config, shared.store, FuzzServer::Keys());
        server.StartDetached([&](uint16_t port, std::span<const uint8_t> datagram) {
            std::lock_guard lock(sentLock);
            sent.emplace_back(port, std::vector<uint8_t>(datagram.begin(), datagram.end()));
        });
        if (data[0] & 1) {
            for (int e = 0; e < Endpoints; ++e) server.Deliver(FirstPort + e, shared.handshake);
        }
        size_t count = 0;
        for (size_t at = 1; at + 3 <= size && count < MaxDatagrams; ++count) {
            const uint16_t port = FirstPort + data[at] % Endpoints;
            const size_t length = std::min<size_t>(data[at + 1] << 8 | data[at + 2], size - at - 3);
            server.Deliver(port, std::span<const uint8_t>(data + at + 3, length));
            at += 3 + length;
            if (server.UdpSessionCount() > static_cast<size_t>(Endpoints)) {
                FuzzServer::Fail("more sessions than client endpoints");
            }
        }
        server.Stop();
        if (server.UdpSessionCount() != 0) FuzzServer::Fail("a session outlived the server");
    }
    Client clients[Endpoints];
    for (const auto& [port, datagram] : sent) {
        if (port < FirstPort || port >= FirstPort + Endpoints)
            FuzzServer::Fail("a datagram to nobody who sent one");
        clients[port - FirstPort].Receive(datagram);
    }
    return 0;
}
