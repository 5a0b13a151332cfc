/*
 * Runs one session with the server over UDP, where the handshake stands in for a connection.
 * Connect sends the connection key and waits for a reply, from which ConnectCallback reads the
 * endpoint that all later traffic uses; only then is the connector ready and the receive loop
 * started. Commands go from the shared writer to the message handler, whose packets come back
 * through SendReliablePacket to Send, while acks and unreliable packets go straight to SendTo.
 * _socketLock is not recursive and is held only around socket access, never while calling the
 * packet handler, the net manager or a user callback.
 */
#include "net/connectors/UdpConnector.h"

#include <asio.hpp>
#include <sstream>

#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"
#include "net/Vantorel.UDP/UDPLogger.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/connectors/HandshakeReply.h"
#include "net/connectors/IoThreads.h"

namespace Vantorel::Wispmarsh::Connectors {

struct UdpConnector::Socket {
    asio::ip::udp::socket socket{IoThreads::Context()};
    asio::ip::address ip;
    // Where the handshake request goes. Its port also tells a direct answer from stray datagrams
    // of the same host.
    asio::ip::udp::endpoint serverEndPoint;
    // Filled in by each receive, so it describes the datagram in _receiveBuffer only until the
    // next receive starts.
    asio::ip::udp::endpoint sender;
    // Empty until a handshake reply is accepted; until then SendTo sends nothing.
    std::optional<asio::ip::udp::endpoint> remoteEndPoint;
};

namespace {
bool IsDisposedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor;
}
}  // namespace

UdpConnector::UdpConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                           Commands::ICommandHandler& commandHandler,
                           const Serialization::EnumInfo* commandType, ExceptionCallback exceptionCallback,
                           ConnectionCallback connectionCallback, int32_t logLevel,
                           UDP::OutboundGroup* outboundGroup)
    : NetConnector(std::move(connectorName), receiveBufferSize, sendBufferSize, commandHandler, commandType,
                   std::move(exceptionCallback), std::move(connectionCallback), logLevel) {
    // The ping handler is created first because the message handler takes a plain pointer to it.
    // Moving the unique_ptr into the net manager afterwards does not move the object, so that
    // pointer stays valid.
    auto ping = std::make_unique<UDP::PingHandler>(500, 3);
    auto messages = std::make_unique<UDP::MessageHandler>(
        200, 100, 8000, [this](const UDP::ReliablePacket& packet) { SendReliablePacket(packet); },
        [this](const uint8_t* packet, int32_t length) { SendAck(packet, length); }, 100, 6,
        [this] { RetransmissionTimeout(); }, ping.get(), outboundGroup);
    _netManager = std::make_unique<UDP::NetManager>(
        std::move(ping), std::move(messages),
        [this](const uint8_t* packet, int32_t length) { SendUnreliable(packet, length); }, receiveBufferSize,
        logLevel);
    _keepAliveToken = _packetHandler.OnKeepAlive.Add(
        [this](void* state, std::optional<int32_t> reference) { OnKeepAlive(state, reference); });
    // LogEvent is static, so the listener holds no pointer to this connector.
    _logListener = UDP::UDPLogger::AddLogListener(&UdpConnector::LogEvent);
}

UdpConnector::~UdpConnector() {
    // The message handler's timer calls into this object until the handler is gone.
    _netManager.reset();
    // CloseSocket sets the token to -1 once it has removed the listener, which keeps it from being
    // removed twice.
    if (_logListener >= 0) {
        UDP::UDPLogger::RemoveLogListener(_logListener);
    }
    std::lock_guard lock(_socketLock);
    if (_socket) {
        std::error_code ignored;
        _socket->socket.close(ignored);
    }
}

// A UDP socket has no connected state to ask for, so the two flags and the existence of the socket
// decide.
bool UdpConnector::Connected() {
    if (Closing || !ConnectionReady) {
        return false;
    }
    std::lock_guard lock(_socketLock);
    return _socket != nullptr;
}

std::string UdpConnector::RemoteEndPoint() {
    std::lock_guard lock(_socketLock);
    if (!_socket || !_socket->remoteEndPoint) {
        return "N/A";
    }
    std::ostringstream text;
    // Prints address and port, with an IPv6 address in brackets, as in "[::1]:5055".
    text << *_socket->remoteEndPoint;
    return text.str();
}

// Unlike the TCP connector, this one reports a bad address or a failed open through the exception
// callback instead of throwing. Unwinding has released both locks by the time the handler runs, so
// that callback may close the connector.
void UdpConnector::Connect(const std::string& ip, int32_t port, const NetConnector*, ConnectionCallback) {
    try {
        const auto address = asio::ip::make_address(ip);
        auto self = std::static_pointer_cast<UdpConnector>(shared_from_this());
        {
            std::lock_guard sendLock(_sendLock);
            _writer = Commands::CommandObjectWriter();
            _writer.Serialize(Common::Constants::GameConstants::ConnectionKey());
            // Copied into a member because the asynchronous send reads the bytes after this method
            // has returned, when _writer may already be building something else.
            _handshakeBytes = _writer.CopyData();
        }
        std::lock_guard lock(_socketLock);
        _socket = std::make_unique<Socket>();
        _socket->ip = address;
        _socket->serverEndPoint = asio::ip::udp::endpoint(address, static_cast<uint16_t>(port));
        _socket->socket.open(_socket->serverEndPoint.protocol());
        // The first send gives the unbound socket its local port, to which the reply comes back.
        // The receive is started right behind it, without waiting for the send to complete.
        _socket->socket.async_send_to(
            asio::buffer(_handshakeBytes), _socket->serverEndPoint,
            [self](const std::error_code& error, size_t) { self->ConnectionRequestCallback(error); });
        _socket->socket.async_receive_from(
            asio::buffer(_receiveBuffer), _socket->sender,
            [self](const std::error_code& error, size_t bytes) { self->ConnectCallback(error, bytes); });
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            ConnectorLog::Info(_name + " with connecting to " + ip + ":" + std::to_string(port));
        }
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void UdpConnector::ConnectionRequestCallback(const std::error_code& error) {
    // A failed request is only logged here; the handshake receive was started separately and stays
    // outstanding.
    if (error) {
        if (WriteLog(NetConnectorLogLevels::Error)) {
            ConnectorLog::Info(_name + " connection request failed " + error.message());
        }
        return;
    }
    if (WriteLog(NetConnectorLogLevels::Connection)) {
        ConnectorLog::Info(_name + " connection request sent");
    }
}

// Waits for one more datagram after an unusable one. The request itself is not sent again.
void UdpConnector::StartHandshakeReceive() {
    auto self = std::static_pointer_cast<UdpConnector>(shared_from_this());
    std::lock_guard lock(_socketLock);
    if (!_socket) {
        return;
    }
    _socket->socket.async_receive_from(
        asio::buffer(_receiveBuffer), _socket->sender,
        [self](const std::error_code& error, size_t bytes) { self->ConnectCallback(error, bytes); });
}

void UdpConnector::ConnectCallback(const std::error_code& error, size_t bytes) {
    if (WriteLog(NetConnectorLogLevels::Connection)) {
        ConnectorLog::Info(_name + " connection established");
    }
    // Closing the socket completes the pending receive with an error. Returning here keeps a
    // deliberate close from being reported as a failure.
    if (Closing) {
        return;
    }
    try {
        if (error) {
            throw ConnectorError(error.message(), error.value());
        }
        asio::ip::address ip;
        bool fromServer = false;
        bool fromRequestPort = false;
        {
            // The values are copied out so that the lock is free again below, where
            // StartHandshakeReceive and CloseSocket take it themselves.
            std::lock_guard lock(_socketLock);
            if (!_socket) {
                return;
            }
            ip = _socket->ip;
            fromServer = _socket->sender.address() == ip;
            // With a request sent to port 5055, a datagram from that port sets both flags, one
            // from port 5056 of the same host sets only fromServer, and one from another host sets
            // neither.
            fromRequestPort = fromServer && _socket->sender.port() == _socket->serverEndPoint.port();
        }
        if (!fromServer) {
            StartHandshakeReceive();  // not from the server: keep waiting for the reply
            return;
        }
        // The server's host may hold other sockets, and a reused local port may still be sent to
        // by the session of an earlier connection there. What comes from another port and is no
        // reply is such a leftover: it is dropped and the wait goes on.
        if (bytes == 0) {
            if (!fromRequestPort) {
                StartHandshakeReceive();
                return;
            }
            // An empty datagram is valid in UDP and arrives with zero bytes and no error. From the
            // request port it is taken as the server ending the handshake.
            if (WriteLog(NetConnectorLogLevels::Receive)) {
                ConnectorLog::Info(_name + " closed the communication.");
            }
            CloseSocket("reinit");
            return;
        }
        asio::ip::udp::endpoint remote;
        try {
            // The reply supplies the endpoint for the session, so its port may differ from the one
            // the request went to.
            remote = ReadHandshakeReply(std::span<const uint8_t>(_receiveBuffer.data(), bytes), ip);
        } catch (const std::exception& e) {
            if (fromRequestPort) {
                // Unreadable data from the request port counts as a failed handshake: the outer
                // handler reports it and no further receive is started.
                throw;
            }
            if (WriteLog(NetConnectorLogLevels::Connection)) {
                ConnectorLog::Info(_name +
                                   " dropped a datagram from another port of the server: " + e.what());
            }
            StartHandshakeReceive();
            return;
        }
        {
            std::lock_guard lock(_socketLock);
            // Checked again because the lock was free while the reply was read, and CloseSocket
            // may have removed the socket in between.
            if (!_socket) {
                return;
            }
            // Must be set before Ready and the connection callback, because a command sent from
            // then on needs this endpoint in SendTo.
            _socket->remoteEndPoint = remote;
        }
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            std::ostringstream text;
            text << "Successfully connceted to " << _name << " on " << remote;
            ConnectorLog::Info(text.str());
        }
        Ready();
        if (_connectionCallback) {
            _connectionCallback();
        }
        // Started only after the connection callback has returned, so no command is handled before
        // it is done; datagrams arriving meanwhile wait in the socket's system buffer. If the
        // callback throws, receiving does not start.
        StartReceiving();
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void UdpConnector::StartReceiving() {
    if (WriteLog(NetConnectorLogLevels::Receive)) {
        ConnectorLog::Info(_name + " start receiving");
    }
    // One receive is outstanding at a time, because each one writes to the same _receiveBuffer and
    // sender.
    auto self = std::static_pointer_cast<UdpConnector>(shared_from_this());
    std::lock_guard lock(_socketLock);
    if (!_socket) {
        return;
    }
    try {
        _socket->socket.async_receive_from(
            asio::buffer(_receiveBuffer), _socket->sender,
            [self](const std::error_code& error, size_t bytes) { self->ReceiveCallback(error, bytes); });
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void UdpConnector::ReceiveCallback(const std::error_code& error, size_t bytes) {
    if (Closing) {
        return;
    }
    const bool logReceive = WriteLog(NetConnectorLogLevels::Receive);
    // A socket error ends the loop: nothing starts another receive, and PackageReceivedTimer is no
    // longer restarted by incoming data.
    if (error) {
        if (logReceive) {
            ConnectorLog::Warning(IsDisposedError(error) ? _name + "_r_od_exception"
                                                         : _name + "_r_socket_exception:" + error.message());
        }
        return;
    }
    if (bytes == 0) {
        if (logReceive) {
            ConnectorLog::Info(_name + " closed the communication.");
        }
        CloseSocket("closecomm");
        return;
    }
    bool fromServer = false;
    {
        std::lock_guard lock(_socketLock);
        // Both address and port must match the endpoint from the handshake.
        fromServer = _socket && _socket->remoteEndPoint && _socket->sender == *_socket->remoteEndPoint;
    }
    if (!fromServer) {
        // The datagram is dropped without restarting PackageReceivedTimer, so foreign traffic does
        // not make a silent server look alive.
        StartReceiving();
        return;
    }
    try {
        if (logReceive) {
            ConnectorLog::Info(std::to_string(bytes) + " bytes received from " + _name);
        }
        // A datagram arrives whole or not at all, so it is handled directly from the buffer, with
        // no container for partial packages as in TCP. A false result is only logged, while an
        // exception ends the loop.
        if (!_packetHandler.HandleIncommingData(_receiveBuffer.data(), 0, static_cast<int32_t>(bytes),
                                                *_netManager, this, _commandHandler, _commandType)) {
            if (logReceive) {
                ConnectorLog::Warning("Command handling error from " + _name);
            }
        }
    } catch (const std::exception& e) {
        if (logReceive) {
            ConnectorLog::Warning(_name + "_r_exception");
        }
        ReportException(e);
        return;
    }
    PackageReceivedTimer.Restart();
    // Comes last so that the buffer is not overwritten while it is being handled. After a close
    // during handling, it finds no socket and returns.
    StartReceiving();
}

void UdpConnector::SendCommand(Commands::CommandValue command, std::span<const ObjectRef> customObjects) {
    // Protects _writer until SendMessage has returned, since other threads build their commands in
    // the same buffer.
    std::lock_guard lock(_sendLock);
    try {
        if (!UDP::CommandObjectWriteHandler::NetSerialize(_writer, command, customObjects)) {
            ReportException(
                ConnectorError(_name + " could not build command " + std::to_string(command.Value)));
            return;
        }
        _netManager->MessageHandler->SendMessage(_writer.DataContainer().data(), 0, _writer.Position());
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void UdpConnector::SendRaw(std::span<const uint8_t> rawData) {
    std::lock_guard lock(_sendLock);
    _writer.ResetPosition();
    if (!UDP::CommandObjectWriteHandler::NetSerializeRawData(_writer, rawData)) {
        ReportException(ConnectorError(_name + " could not build a raw message"));
        return;
    }
    _netManager->MessageHandler->SendMessage(_writer.DataContainer().data(), 0, _writer.Position());
}

void UdpConnector::SendKeepAlive() {
    {
        std::lock_guard lock(_sendLock);
        // A stack buffer is enough because Send transmits synchronously and is done with it on
        // return. It also leaves _writer untouched.
        uint8_t ping[UDP::PingHandler::PingPacketSize];
        const int32_t length = _netManager->PingHandler->CreatePingPacket(ping);
        Send(ping, length);
    }
    // Restarted even if Send dropped the ping, so the time counts from the last attempt.
    KeepAliveTimer.Restart();
    if (WriteLog(NetConnectorLogLevels::KeepAlive)) {
        ConnectorLog::Info(_name + " send KeepAlive to " + RemoteEndPoint());
    }
}

void UdpConnector::Disconnect() {
    const auto record = CurrentPlayerRecord();
    // A writer of its own: this path runs without the send lock.
    Commands::CommandObjectWriter writer;
    try {
        if (UDP::CommandObjectWriteHandler::NetSerialize(writer, Common::Enums::Command::Disconnect,
                                                         {record})) {
            // This path's callback is SendUnreliable, which skips the Connected check in Send but
            // still needs the endpoint from the handshake.
            _netManager->SendUnreliablePacket(writer.DataContainer().data(), 0, writer.Position());
        }
    } catch (const std::exception& e) {
        ReportException(e);
    }
    // Runs even if the command could not be built or sent.
    _netManager->Reset();
}

void UdpConnector::LogEvent(UDP::LogLevel logLevel, const std::string& message) {
    ConnectorLog::Write(logLevel, message);
}

// Can be called from the message handler's timer without _sendLock. Send and SendTo therefore work
// only on the data passed in and must not touch _writer.
void UdpConnector::SendReliablePacket(const UDP::ReliablePacket& reliablePacket) {
    Send(reliablePacket.data.data(), reliablePacket.dataLength);
}

// Returns false in two cases that callers tell apart by error: with no socket, no endpoint or no
// data it leaves error untouched, and after a failed send it sets error. A datagram goes out whole
// or fails, so no loop over partial writes is needed.
bool UdpConnector::SendTo(const uint8_t* data, int32_t length, std::error_code& error) {
    std::lock_guard lock(_socketLock);
    if (!_socket || !_socket->remoteEndPoint || length <= 0) {
        return false;
    }
    _socket->socket.send_to(asio::buffer(data, static_cast<size_t>(length)), *_socket->remoteEndPoint, 0,
                            error);
    return !error;
}

void UdpConnector::SendAck(const uint8_t* packet, int32_t length) {
    // The error is dropped because UDP gives no promise of delivery even when the send succeeds.
    std::error_code ignored;
    SendTo(packet, length, ignored);
}

void UdpConnector::SendUnreliable(const uint8_t* packet, int32_t length) {
    std::error_code ignored;
    SendTo(packet, length, ignored);
}

void UdpConnector::Send(const uint8_t* data, int32_t length) {
    if (!Connected()) {
        if (WriteLog(NetConnectorLogLevels::Send)) {
            bool hasSocket = false;
            {
                std::lock_guard lock(_socketLock);
                hasSocket = _socket != nullptr;
            }
            ConnectorLog::Warning(_name + "_send_wo_conn UDP " + YesNo(ConnectionReady) + "_" +
                                  YesNo(Closing) + "_" + YesNo(hasSocket) + "_" +
                                  std::to_string(RoundedSeconds(KeepAliveTimer.ElapsedMilliseconds())));
        }
        return;
    }
    std::error_code error;
    // Only a real socket error is reported. If the socket vanished after the Connected check,
    // SendTo returns false with error still clear, and the packet is dropped silently.
    if (!SendTo(data, length, error) && error) {
        ReportException(ConnectorError(error.message(), error.value()));
    }
}

void UdpConnector::RetransmissionTimeout() {
    if (WriteLog(NetConnectorLogLevels::Connection)) {
        ConnectorLog::Info("Retransmission timeout");
    }
    CloseAndReconnect("RetransmissionTimeout");
}

void UdpConnector::OnKeepAlive(void*, std::optional<int32_t>) {
    PackageReceivedTimer.Restart();
    if (WriteLog(NetConnectorLogLevels::KeepAlive)) {
        ConnectorLog::Info(_name + ", KeepAlive received");
    }
}

void UdpConnector::CloseSocket(const std::string& reason) {
    // Stored before the flag, so a thread that sees Closing set by this call can also read why.
    ClosingReason.Set(reason);
    Closing = true;
    KeepAliveTimer.Stop();
    PackageReceivedTimer.Stop();
    // The manager is reset, not destroyed, because a ReceiveCallback on another thread may still
    // be using it; the destructor destroys it. This happens before _socketLock is taken, since the
    // manager's send callbacks take that lock in SendTo.
    _netManager->Reset();
    std::lock_guard lock(_socketLock);
    if (!_socket) {
        return;
    }
    // Reached once per socket, as the reset at the end makes later calls return above.
    _packetHandler.OnKeepAlive.Remove(_keepAliveToken);
    if (_logListener >= 0) {
        UDP::UDPLogger::RemoveLogListener(_logListener);
        _logListener = -1;
    }
    std::error_code ignored;
    // Closing cancels the pending receive. Its completion still runs, holding the connector alive,
    // and returns at its Closing check.
    _socket->socket.close(ignored);
    _socket.reset();
}

}  // namespace Vantorel::Wispmarsh::Connectors
