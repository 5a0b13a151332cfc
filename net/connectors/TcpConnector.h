// TcpConnector: the connector over one TCP stream with the package framing of the TCP library
// (keep-alive byte 1, packages [2][int32 size][command body]). Exactly one receive is
// outstanding, so framing and command handling for one connector never run concurrently.
#pragma once

#include <memory>

#include "net/Vantorel.TCP/DataContainer.h"
#include "net/Vantorel.TCP/PacketHandler.h"
#include "net/connectors/NetConnector.h"

namespace Vantorel::Wispmarsh::Connectors {

class TcpConnector : public NetConnector {
public:
    TcpConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                 Commands::ICommandHandler& commandHandler, const Serialization::EnumInfo* commandType,
                 ExceptionCallback exceptionCallback, ConnectionCallback connectionCallback,
                 int32_t logLevel);
    ~TcpConnector() override;

    bool Connected() override;
    void Connect(const std::string& ip, int32_t port, const NetConnector* currentConnector,
                 ConnectionCallback connectCallback) override;
    using NetConnector::SendCommand;
    void SendCommand(Commands::CommandValue command, std::span<const ObjectRef> customObjects) override;
    void SendRaw(std::span<const uint8_t> rawData) override;
    void SendKeepAlive() override;
    void CloseSocket(const std::string& reason) override;
    void Disconnect() override;

    void OnKeepAlive(void* state, void* reference);

private:
    struct Socket;

    void ConnectCallback(const std::error_code& error, const NetConnector* carried);
    void StartReceiving();
    void CommandReceiveCallback(const std::error_code& error, size_t bytes);
    void Send();

    TCP::DataContainer _dataContainer;
    TCP::PacketHandler _packetHandler;
    Serialization::Event<void*, void*>::Token _keepAliveToken = 0;
    std::mutex _socketLock;  // guards the socket object: initiations, sends and close
    std::unique_ptr<Socket> _socket;
};

}  // namespace Vantorel::Wispmarsh::Connectors
