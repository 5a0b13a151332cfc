// Datagrams from up to three client endpoints into the server's UDP side, without sockets: the
// handshake, the sessions' reliable messaging and the game logic behind it, over a real SQLite
// store. Input: one flags byte (bit 0: each endpoint first sends a correct handshake), then
// datagrams, each as [endpoint byte][2-byte big-endian length][bytes]. The store holds the
// player whose secure id the seeds log in with.
//
// What the server sends back goes through a client's UDP stack, as the game receives it: every
// datagram must be one the client understands and every reply one it can read. Only handshakes
// open sessions, and once the server has stopped, no session is left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FuzzReplies.h"
#include "FuzzServerSetup.h"
#include "fuzz/LeakScan.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.UDP/DelayedTask.h"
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

// One server serves many inputs (starting and stopping one costs milliseconds): each input
// talks from endpoints of its own, and every so many inputs the server is stopped, which must
// leave no session, and started afresh.
class Harness {
public:
    static constexpr int InputsPerServer = 256;

    // The servers' timers run on the process's delayed-task worker: made first, it is gone last.
    Harness() { DelayedTask::Prepare(); }

    // The datagrams the server sent to the endpoints of this input, once it handled them all.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Run(const uint8_t* data, size_t size) {
        if (!_server || _inputs == InputsPerServer) Restart();
        const uint16_t first = static_cast<uint16_t>(FirstPort + Endpoints * _inputs++);
        {
            std::lock_guard lock(_sentLock);
            _sent.clear();
            _first = first;
        }
        if (data[0] & 1) {
            for (int e = 0; e < Endpoints; ++e) _server->Deliver(first + e, _shared.handshake);
        }
        size_t count = 0;
        for (size_t at = 1; at + 3 <= size && count < MaxDatagrams; ++count) {
            const uint16_t port = static_cast<uint16_t>(first + data[at] % Endpoints);
            const size_t length = std::min<size_t>(data[at + 1] << 8 | data[at + 2], size - at - 3);
            _server->Deliver(port, std::span<const uint8_t>(data + at + 3, length));
            at += 3 + length;
            // Only a handshake opens a session.
            if (_server->UdpSessionCount() > static_cast<size_t>(Endpoints * _inputs)) {
                FuzzServer::Fail("more sessions than client endpoints");
            }
        }
        // An empty datagram is ignored; once it is taken, the loop has done all the work before it.
        _server->Deliver(first, {});
        std::lock_guard lock(_sentLock);
        _first = 0;
        for (auto& [port, datagram] : _sent) port = static_cast<uint16_t>(port - first);
        return std::move(_sent);
    }

private:
    void Restart() {
        if (_server) {
            _server->Stop();
            if (_server->UdpSessionCount() != 0) FuzzServer::Fail("a session outlived the server");
        }
        _server = std::make_unique<GameServer>(_shared.config, _shared.store, FuzzServer::Keys());
        _inputs = 0;
        _server->StartDetached([this](uint16_t port, std::span<const uint8_t> datagram) {
            std::lock_guard lock(_sentLock);
            // What goes to earlier inputs' endpoints (retransmissions, keep-alives) is theirs.
            if (_first != 0 && port >= _first && port < _first + Endpoints) {
                _sent.emplace_back(port, std::vector<uint8_t>(datagram.begin(), datagram.end()));
            } else if (port < FirstPort || port >= FirstPort + Endpoints * InputsPerServer) {
                FuzzServer::Fail("a datagram to nobody who sent one");
            }
        });
    }

    Shared _shared;
    std::unique_ptr<GameServer> _server;
    int _inputs = 0;
    std::mutex _sentLock;
    uint16_t _first = 0;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> _sent;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return FuzzLeakScan::OnlyAtExit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1) return 0;
    const auto sent = harness.Run(data, size);
    Client clients[Endpoints];
    for (const auto& [endpoint, datagram] : sent) clients[endpoint].Receive(datagram);
    return 0;
}
