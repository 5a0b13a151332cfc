// NetConnector: one connection to the game server, independent of the transport. It owns the
// receive buffer, one reused command writer behind the send lock, the two stopwatches the
// connection service uses for keep-alive and liveness, and the flags that tell it whether the
// connection is ready, closing, or must be rebuilt. TcpConnector and UdpConnector implement it.
//
//   auto c = std::make_shared<TcpConnector>("playerserver", 100000, 1024, handler,
//                                           &EnumInfoOf<Command>(), onError, onReady, logMask);
//   c->Connect("127.0.0.1", port, c.get(), {});
//   c->SendCommand(Command::ServerTime, {0.5f});
//
// Connectors are always held by std::shared_ptr (completions keep them alive) and serve one
// connection each: once Closing is set it stays set. Errors never escape as exceptions from the
// asynchronous paths; they go to the exception callback and into Closing/ClosingReason.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectWriter.h"
#include "net/Vantorel.Commands/ICommandHandler.h"
#include "net/Vantorel.Serialization/EnumTraits.h"
#include "net/Vantorel.UDP/UDPLogger.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/connectors/ConnectorLog.h"
#include "net/connectors/Stopwatch.h"

namespace Vantorel::Wispmarsh::Connectors {

// The connectors' log categories are the UDP library's, so one mask configures both.
using NetConnectorLogLevels = Vantorel::UDP::LogType;

// The error the connectors report; code is the socket error number when there is one.
class ConnectorError : public std::runtime_error {
public:
    explicit ConnectorError(const std::string& text, int code = 0) : std::runtime_error(text), _code(code) {}
    int Code() const { return _code; }

private:
    int _code;
};

// A text written and read by different threads as one value.
class SharedText {
public:
    std::string Get() const {
        std::lock_guard lock(_lock);
        return _text;
    }
    void Set(std::string text) {
        std::lock_guard lock(_lock);
        _text = std::move(text);
    }

private:
    mutable std::mutex _lock;
    std::string _text;
};

class NetConnector;
using ConnectionCallback = std::function<void()>;
using ExceptionCallback = std::function<void(NetConnector& connector, const std::exception& error)>;
// Supplies the current player record for the planned disconnect.
using PlayerRecordSource = std::function<Common::DTOs::PlayerData()>;

class NetConnector : public std::enable_shared_from_this<NetConnector> {
public:
    using ObjectRef = Serialization::ObjectRef;

    NetConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                 Commands::ICommandHandler& commandHandler, const Serialization::EnumInfo* commandType,
                 ExceptionCallback exceptionCallback, ConnectionCallback connectionCallback,
                 int32_t logLevel);
    virtual ~NetConnector() = default;
    NetConnector(const NetConnector&) = delete;
    NetConnector& operator=(const NetConnector&) = delete;

    virtual bool Connected();
    virtual std::string RemoteEndPoint() { return {}; }
    // ip is a literal IPv4 or IPv6 address. currentConnector is the connector the caller regards
    // as current when the connect completes; another one makes the completion obsolete.
    virtual void Connect(const std::string& ip, int32_t port, const NetConnector* currentConnector,
                         ConnectionCallback connectCallback) {}
    virtual void SendCommand(Commands::CommandValue command, std::span<const ObjectRef> customObjects) {}
    void SendCommand(Commands::CommandValue command, std::initializer_list<ObjectRef> customObjects) {
        SendCommand(command, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    virtual void SendRaw(std::span<const uint8_t> rawData) {}
    virtual void SendKeepAlive() {}
    virtual void CloseAndReconnect(const std::string& reason);
    virtual void Close(const std::string& reason);
    virtual void CloseSocket(const std::string& reason) {}
    virtual void Disconnect() {}
    virtual void Update() {}

    void Ready();

    // The record Disconnect sends; without a source a new, empty record is sent.
    void SetPlayerRecordSource(PlayerRecordSource source);

    const std::string& Name() const { return _name; }
    bool WriteLog(NetConnectorLogLevels level) const {
        return (_logLevel & static_cast<int32_t>(level)) != 0;
    }

    Stopwatch KeepAliveTimer;
    Stopwatch PackageReceivedTimer;
    std::atomic<bool> ConnectionReady{false};
    std::atomic<bool> Closing{false};
    SharedText ClosingReason;
    std::atomic<bool> ForceReconnect{false};

protected:
    Common::DTOs::PlayerData CurrentPlayerRecord();
    void ReportException(const std::exception& error);
    // "Y"/"N" for the send-without-connection warnings.
    static const char* YesNo(bool value) { return value ? "Y" : "N"; }
    // Whole seconds, rounded to nearest with halves to even.
    static long long RoundedSeconds(double milliseconds);

    ConnectionCallback _connectionCallback;
    ExceptionCallback _exceptionCallback;
    std::string _name;
    const Serialization::EnumInfo* _commandType;
    int32_t _logLevel;
    std::vector<uint8_t> _receiveBuffer;
    Commands::ICommandHandler& _commandHandler;
    Commands::CommandObjectWriter _writer;
    std::recursive_mutex _sendLock;

private:
    std::mutex _recordLock;
    PlayerRecordSource _recordSource;
};

}  // namespace Vantorel::Wispmarsh::Connectors
