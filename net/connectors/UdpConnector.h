// UdpConnector: the connector over UDP datagrams. A connection starts with a handshake - one
// 17-byte datagram holding the connection key as an encoded text, answered by the server with
// the endpoint (address text, empty for "the address you used", and an int32 port) to which all
// later datagrams go - and then carries commands as reliable messages, keep-alives as pings,
// and the planned Disconnect as one unreliable datagram.
#pragma once

#include <memory>
#include <optional>

#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/OutboundGroup.h"
#include "net/Vantorel.UDP/PacketHandler.h"
#include "net/connectors/NetConnector.h"

namespace Vantorel::Wispmarsh::Connectors {

class UdpConnector : public NetConnector {
public:
    UdpConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                 Commands::ICommandHandler& commandHandler, const Serialization::EnumInfo* commandType,
                 ExceptionCallback exceptionCallback, ConnectionCallback connectionCallback, int32_t logLevel,
                 UDP::OutboundGroup* outboundGroup = nullptr);
    ~UdpConnector() override;

    bool Connected() override;
    std::string RemoteEndPoint() override;
    void Connect(const std::string& ip, int32_t port, const NetConnector* currentConnector,
                 ConnectionCallback connectCallback) override;
    using NetConnector::SendCommand;
    void SendCommand(Commands::CommandValue command, std::span<const ObjectRef> customObjects) override;
    void SendRaw(std::span<const uint8_t> rawData) override;
    void SendKeepAlive() override;
    void CloseSocket(const std::string& reason) override;
    void Disconnect() override;

    static void LogEvent(UDP::LogLevel logLevel, const std::string& message);
    void SendReliablePacket(const UDP::ReliablePacket& reliablePacket);
    void SendAck(const uint8_t* packet, int32_t length);
    void SendUnreliable(const uint8_t* packet, int32_t length);
    void Send(const uint8_t* data, int32_t length);
    void RetransmissionTimeout();
    void OnKeepAlive(void* state, std::optional<int32_t> reference);

    UDP::NetManager& Manager() { return *_netManager; }

private:
    struct Socket;

    void ConnectionRequestCallback(const std::error_code& error);
    void StartHandshakeReceive();
    void ConnectCallback(const std::error_code& error, size_t bytes);
    void StartReceiving();
    void ReceiveCallback(const std::error_code& error, size_t bytes);
    // Sends to the remote endpoint without checks; false when there is none or the send failed.
    bool SendTo(const uint8_t* data, int32_t length, std::error_code& error);

    std::mutex _socketLock;  // guards the socket object and the remote endpoint
    std::unique_ptr<Socket> _socket;
    std::vector<uint8_t> _handshakeBytes;
    int32_t _logListener = -1;
    // Declared last so it is destroyed first: its timer calls back into this connector.
    std::unique_ptr<UDP::NetManager> _netManager;
    UDP::PacketHandler _packetHandler;
    Serialization::Event<void*, std::optional<int32_t>>::Token _keepAliveToken = 0;
};

}  // namespace Vantorel::Wispmarsh::Connectors
