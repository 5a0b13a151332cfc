/*
 * Runs one TCP session from connect to close. Connect starts an asynchronous connect, whose
 * completion marks the connector ready and starts a receive loop: each completed read is appended
 * to the data container, handed to the packet handler and followed by the next read. Outgoing
 * packages are built in the shared writer under _sendLock and written synchronously under
 * _socketLock. Where both locks are needed, _sendLock comes first. _socketLock is not recursive,
 * so code that holds it must not call Connected, StartReceiving, Send or CloseSocket.
 */
#include "net/connectors/TcpConnector.h"

#include <asio.hpp>

#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/connectors/IoThreads.h"

namespace Vantorel::Wispmarsh::Connectors {

struct TcpConnector::Socket {
    asio::ip::tcp::socket socket{IoThreads::Context()};
};

namespace {
// The codes a local close produces: operation_aborted for an operation that was pending,
// bad_descriptor for one started on a closed socket. They only select the log text.
bool IsDisposedError(const std::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor;
}
}  // namespace

TcpConnector::TcpConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                           Commands::ICommandHandler& commandHandler,
                           const Serialization::EnumInfo* commandType, ExceptionCallback exceptionCallback,
                           ConnectionCallback connectionCallback, int32_t logLevel)
    : NetConnector(std::move(connectorName), receiveBufferSize, sendBufferSize, commandHandler, commandType,
                   std::move(exceptionCallback), std::move(connectionCallback), logLevel),
      _dataContainer(receiveBufferSize) {
    // The lambda holds a plain this: shared_from_this does not work in a constructor yet, and a
    // shared pointer stored in a member would keep the connector alive forever.
    _keepAliveToken = _packetHandler.OnKeepAlive.Add(
        [this](void* state, void* reference) { OnKeepAlive(state, reference); });
}

// Each pending completion holds a shared pointer to the connector, so no connect or read is
// outstanding when this runs.
TcpConnector::~TcpConnector() {
    std::lock_guard lock(_socketLock);
    if (_socket) {
        std::error_code ignored;
        _socket->socket.close(ignored);
    }
}

bool TcpConnector::Connected() {
    // Closing is never cleared in this class, so it settles the answer without waiting for a lock
    // that a blocking write may hold.
    if (Closing) {
        return false;
    }
    std::lock_guard lock(_socketLock);
    return _socket && _socket->socket.is_open() && ConnectionReady;
}

void TcpConnector::Connect(const std::string& ip, int32_t port, const NetConnector* currentConnector,
                           ConnectionCallback) {
    const auto address = asio::ip::make_address(ip);  // a bad address propagates to the caller
    const asio::ip::tcp::endpoint endpoint(address, static_cast<uint16_t>(port));
    auto self = std::static_pointer_cast<TcpConnector>(shared_from_this());
    std::lock_guard lock(_socketLock);
    _socket = std::make_unique<Socket>();
    // Opened explicitly because set_option needs an open socket. With no_delay, small commands
    // leave at once instead of being held back to be merged with later ones. Failures of either
    // call are thrown to the caller, like a bad address.
    _socket->socket.open(endpoint.protocol());
    _socket->socket.set_option(asio::ip::tcp::no_delay(true));
    // self keeps the connector alive until the completion has run. currentConnector is only
    // compared there, never dereferenced, so that object may be gone by then.
    _socket->socket.async_connect(endpoint, [self, currentConnector](const std::error_code& error) {
        self->ConnectCallback(error, currentConnector);
    });
}

void TcpConnector::ConnectCallback(const std::error_code& error, const NetConnector* carried) {
    // Reached when the caller named another connector as current, or when this one was closed
    // while the connect was pending. Like the failure paths below, it only reports and sets the
    // flags; the socket stays until CloseSocket or the destructor releases it.
    if (carried != this || Closing) {
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            ConnectorLog::Warning("Obsolete " + _name + " connect callback, skip it.");
        }
        ReportException(ConnectorError(_name + "_obsolate_conn"));
        ClosingReason.Set("obsolete");
        Closing = true;
        return;
    }
    if (error) {
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            ConnectorLog::Warning(_name + " ConnectCallback SocketException " +
                                  std::to_string(error.value()));
        }
        ReportException(ConnectorError(error.message(), error.value()));
        // The reason is the bare decimal code, for example "111" for a refused connection on
        // Linux.
        ClosingReason.Set(std::to_string(error.value()));
        Closing = true;
        return;
    }
    try {
        Ready();
        // Reading starts before the connection callback runs, so with more than one I/O thread a
        // command can be handled before that callback has returned.
        StartReceiving();
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            ConnectorLog::Info("Successfully connceted to " + _name);
        }
        if (_connectionCallback) {
            _connectionCallback();
        }
    } catch (const std::exception& e) {
        if (WriteLog(NetConnectorLogLevels::Connection)) {
            ConnectorLog::Warning(_name + " ConnectCallback Exception " + e.what() + " ");
        }
        ReportException(e);
        // Keeps at most ten characters: "Connection refused" becomes "Connection". A shorter or
        // empty text is taken whole.
        ClosingReason.Set(std::string(e.what()).substr(0, 10));
        Closing = true;
    }
}

void TcpConnector::StartReceiving() {
    if (WriteLog(NetConnectorLogLevels::Receive)) {
        ConnectorLog::Info(_name + " start receiving");
    }
    auto self = std::static_pointer_cast<TcpConnector>(shared_from_this());
    std::lock_guard lock(_socketLock);
    if (!_socket) {
        return;
    }
    try {
        _socket->socket.async_read_some(asio::buffer(_receiveBuffer),
                                        [self](const std::error_code& error, size_t bytes) {
                                            self->CommandReceiveCallback(error, bytes);
                                        });
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void TcpConnector::CommandReceiveCallback(const std::error_code& error, size_t bytes) {
    if (Closing) {
        return;
    }
    const bool logReceive = WriteLog(NetConnectorLogLevels::Receive);
    // eof means that the server has ended its side of the stream in an orderly way, so the
    // connector closes itself.
    if (error == asio::error::eof || (!error && bytes == 0)) {
        if (logReceive) {
            ConnectorLog::Info(_name + " closed the communication.");
        }
        CloseSocket("closecomm");
        return;
    }
    // Other errors end the loop: no new read is started, and PackageReceivedTimer is no longer
    // restarted from here.
    if (error) {
        if (logReceive) {
            ConnectorLog::Warning(_name +
                                  (IsDisposedError(error) ? "_r_od_exception" : "_r_socket_exception"));
        }
        return;
    }
    try {
        // A read can end in the middle of a package. One with a 20 byte body takes 25 bytes and
        // may arrive as 10 and then 15, so the bytes go into a container that outlives the read.
        _dataContainer.unprocessedData.Append(std::span<const uint8_t>(_receiveBuffer.data(), bytes));
        if (logReceive) {
            ConnectorLog::Info(std::to_string(bytes) + " bytes received from " + _name);
        }
        // A false result is only logged and reading goes on, whereas an exception is reported and
        // ends the loop.
        if (!_packetHandler.HandleIncommingData(_dataContainer, this, _commandHandler, _commandType)) {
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
    // The next read comes last because it writes into the same _receiveBuffer. If a handled
    // command closed the connector, StartReceiving finds no socket and returns.
    StartReceiving();
}

void TcpConnector::OnKeepAlive(void*, void*) {
    PackageReceivedTimer.Restart();
    if (WriteLog(NetConnectorLogLevels::KeepAlive)) {
        ConnectorLog::Info(_name + ", KeepAlive received");
    }
}

void TcpConnector::SendCommand(Commands::CommandValue command, std::span<const ObjectRef> customObjects) {
    // Held from building to writing, since all sends share _writer. The mutex is recursive, so an
    // exception callback run from here may send or close on the same thread.
    std::lock_guard lock(_sendLock);
    try {
        if (!TCP::CommandObjectWriteHandler::NetSerialize(_writer, command, customObjects)) {
            ReportException(
                ConnectorError(_name + " could not build command " + std::to_string(command.Value)));
            return;
        }
    } catch (const std::exception& e) {
        ReportException(e);
        return;
    }
    Send();
}

void TcpConnector::SendRaw(std::span<const uint8_t> rawData) {
    std::lock_guard lock(_sendLock);
    _writer.ResetPosition();
    if (!TCP::CommandObjectWriteHandler::NetSerializeRawData(_writer, rawData)) {
        ReportException(ConnectorError(_name + " could not build a raw package"));
        return;
    }
    Send();
}

void TcpConnector::SendKeepAlive() {
    {
        std::lock_guard lock(_sendLock);
        _writer.Reset(std::nullopt);
        _writer.Put(static_cast<uint8_t>(TCP::PackageType::KeepAlive));
        Send();
    }
    // Restarted even if Send dropped the byte, so the time counts from the last attempt.
    KeepAliveTimer.Restart();
    if (WriteLog(NetConnectorLogLevels::KeepAlive)) {
        ConnectorLog::Info("Send KeepAlive");
    }
}

void TcpConnector::Send() {
    if (!Connected()) {
        if (WriteLog(NetConnectorLogLevels::Send)) {
            std::string socketState = "NA";
            bool hasSocket = false;
            {
                std::lock_guard lock(_socketLock);
                hasSocket = _socket != nullptr;
                if (hasSocket) {
                    socketState = YesNo(_socket->socket.is_open() && ConnectionReady);
                }
            }
            // The fields are ready, closing, has socket, socket open and ready, and seconds on the
            // keep-alive timer. "playerserver_send_wo_conn N_N_Y_N_12" is a socket whose connect
            // has not finished, with the timer at 12.4 s.
            ConnectorLog::Warning(_name + "_send_wo_conn " + YesNo(ConnectionReady) + "_" + YesNo(Closing) +
                                  "_" + YesNo(hasSocket) + "_" + socketState + "_" +
                                  std::to_string(RoundedSeconds(KeepAliveTimer.ElapsedMilliseconds())));
        }
        return;
    }
    std::error_code error;
    {
        std::lock_guard lock(_socketLock);
        if (!_socket) {
            return;
        }
        // write returns once all Position() bytes are handed over or an error occurs; a package
        // cut short would break the framing of everything after it.
        asio::write(_socket->socket,
                    asio::buffer(_writer.DataContainer().data(), static_cast<size_t>(_writer.Position())),
                    error);
    }
    // Reported after _socketLock is released, because the exception callback may call CloseSocket,
    // which takes that lock.
    if (error) {
        ReportException(ConnectorError(error.message(), error.value()));
    }
}

void TcpConnector::CloseSocket(const std::string& reason) {
    // The reason is stored before the flag, so a thread that sees Closing set by this call finds
    // its reason too. Setting the flag before waiting for the locks turns away sends and receive
    // completions that begin meanwhile.
    ClosingReason.Set(reason);
    Closing = true;
    KeepAliveTimer.Stop();
    PackageReceivedTimer.Stop();
    // Waits for a send in progress on another thread, so a package is not cut off halfway.
    std::lock_guard sendLock(_sendLock);
    std::lock_guard lock(_socketLock);
    if (!_socket) {
        return;
    }
    _packetHandler.OnKeepAlive.Remove(_keepAliveToken);
    std::error_code error;
    _socket->socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
    // not_connected is normal when the connect never completed, so it is not logged.
    if (error && error != asio::error::not_connected) {
        ConnectorLog::Info(_name + "_closesocket_ex " + error.message());
    }
    _socket->socket.close(error);
    // A later call finds no socket and returns early, so the steps above run once per socket.
    _socket.reset();
}

void TcpConnector::Disconnect() {
    const auto record = CurrentPlayerRecord();
    SendCommand(Common::Enums::Command::Disconnect, {record});
}

}  // namespace Vantorel::Wispmarsh::Connectors
