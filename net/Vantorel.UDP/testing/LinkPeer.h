// LinkPeer: one end of a UDP connection stack on any DatagramTransport - a NetManager with its
// PingHandler and MessageHandler (the connector's settings by default), and a PacketHandler
// that hands every received command to a callback. The smallest real user of the library,
// shared by the tests and the benchmarks.
//
//   LinkPeer a(link.A(), [](CommandObjectReader& r) { ...; return true; });
//   LinkPeer b(link.B(), ...);
//   link.Start();
//   a.Send(bytes);   // one reliable message (a command body)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "net/Vantorel.UDP/DatagramTransport.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketHandler.h"

namespace Vantorel::UDP::Testing {

struct PeerSettings {
    int32_t resendDelay = 500;
    int32_t rttResendFactor = 3;
    int32_t bufferSize = 200;
    int32_t receiveWindowSize = 100;
    int32_t sendBlockSize = 8000;
    int32_t outboundCheckInterval = 100;
    uint8_t maximumRetransmission = 6;
    int32_t mtu = NetManager::PossibleMtu[0];
    int32_t logLevel = static_cast<int32_t>(LogType::Error);
};

class LinkPeer : public Commands::ICommandHandler {
public:
    using CommandCallback = std::function<bool(Commands::CommandObjectReader& reader)>;

    LinkPeer(DatagramTransport& transport, CommandCallback onCommand, const PeerSettings& settings = {});
    ~LinkPeer() override;

    bool Send(std::span<const uint8_t> body);
    void SendUnreliable(std::span<const uint8_t> body);
    void SendPing();
    // Answers every ping with a pong (a server's habit; the game client does not answer).
    void SetAnswerPings(bool answer) { _answerPings = answer; }

    NetManager& Manager() { return *_netManager; }
    PacketHandler& Packets() { return _packetHandler; }
    int64_t RetransmissionTimeouts() const { return _timeouts.load(); }
    int64_t HandlingFailures() const { return _failures.load(); }

    bool HandleCommand(Commands::CommandObjectReader& rCmd, void* commandRef) override;

private:
    void OnDatagram(const uint8_t* data, int32_t length);

    DatagramTransport& _transport;
    CommandCallback _onCommand;
    std::unique_ptr<NetManager> _netManager;
    PacketHandler _packetHandler;
    std::atomic<bool> _answerPings{false};
    std::atomic<int64_t> _timeouts{0};
    std::atomic<int64_t> _failures{0};
};

}  // namespace Vantorel::UDP::Testing
