/*
 * Wires a ping handler, a message handler and a NetManager to one transport and feeds received
 * datagrams through the packet handler to the command callback. Outgoing traffic reaches the
 * transport through the lambdas built in the constructor. They and the receive handler capture
 * this, and the destructor leaves the receive handler installed, so the transport must stop
 * delivering before the peer is destroyed.
 */
#include "net/Vantorel.UDP/testing/LinkPeer.h"

#include "net/Vantorel.UDP/PacketType.h"

namespace Vantorel::UDP::Testing {

LinkPeer::LinkPeer(DatagramTransport& transport, CommandCallback onCommand, const PeerSettings& settings)
    : _transport(transport), _onCommand(std::move(onCommand)) {
    auto ping = std::make_unique<PingHandler>(settings.resendDelay, settings.rttResendFactor);
    // The message handler gets a plain pointer to the ping handler, taken before ownership moves
    // to the NetManager below; the move does not change the object's address.
    auto messages = std::make_unique<MessageHandler>(
        settings.bufferSize, settings.receiveWindowSize, settings.sendBlockSize,
        [this](const ReliablePacket& packet) { _transport.Send(packet.data.data(), packet.dataLength); },
        [this](const uint8_t* packet, int32_t length) { _transport.Send(packet, length); },
        settings.outboundCheckInterval, settings.maximumRetransmission, [this] { ++_timeouts; }, ping.get());
    _netManager = std::make_unique<NetManager>(
        std::move(ping), std::move(messages),
        [this](const uint8_t* packet, int32_t length) { _transport.Send(packet, length); }, settings.mtu,
        settings.logLevel);
    // Installed last, because a datagram may arrive at once and OnDatagram needs _netManager.
    _transport.SetReceiveHandler([this](const uint8_t* data, int32_t length) { OnDatagram(data, length); });
}

LinkPeer::~LinkPeer() {
    // Stop the timer's use of our delegates before the members they use go away.
    _netManager.reset();
}

bool LinkPeer::Send(std::span<const uint8_t> body) {
    return _netManager->MessageHandler->SendMessage(body.data(), 0, static_cast<int32_t>(body.size()));
}

void LinkPeer::SendUnreliable(std::span<const uint8_t> body) {
    _netManager->SendUnreliablePacket(body.data(), 0, static_cast<int32_t>(body.size()));
}

void LinkPeer::SendPing() {
    uint8_t ping[PingHandler::PingPacketSize];
    _netManager->PingHandler->CreatePingPacket(ping);
    _transport.Send(ping, PingHandler::PingPacketSize);
}

void LinkPeer::OnDatagram(const uint8_t* data, int32_t length) {
    // The length test comes first, so the type byte and the id in bytes 1 to 4 are known to be
    // present.
    if (_answerPings && length >= PingHandler::PingPacketSize &&
        data[0] == static_cast<uint8_t>(PacketType::Ping)) {
        // Answered here rather than in the dispatch, which only reports pings.
        const int32_t id = Wire::GetBigEndian32(data + 1);
        uint8_t pong[PingHandler::PongPacketSize];
        PingHandler::CreatePongPacket(id, pong);
        _transport.Send(pong, PingHandler::PongPacketSize);
    }
    // An answered ping still goes through the dispatch. A false result, including one returned by
    // the command callback, counts as a failure.
    if (!_packetHandler.HandleIncommingData(data, 0, length, *_netManager, this, *this, nullptr)) ++_failures;
}

bool LinkPeer::HandleCommand(Commands::CommandObjectReader& rCmd, void* commandRef) {
    return _onCommand(rCmd);
}

}  // namespace Vantorel::UDP::Testing
