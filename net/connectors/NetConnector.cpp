/*
 * Holds the state and callbacks common to connectors: closing flags, timers, the player record
 * source and error reporting. Closing and reconnecting are only requested here, by setting a
 * reason and flags; no socket is touched. The record source is guarded by its own lock.
 */
#include "net/connectors/NetConnector.h"

#include <cmath>
#include <stdexcept>

namespace Vantorel::Wispmarsh::Connectors {

// Buffer sizes of zero or less are raised to 1, so a negative size never becomes a huge size_t.
// The command handler is passed by reference and must be valid when the connector is built.
NetConnector::NetConnector(std::string connectorName, int32_t receiveBufferSize, int32_t sendBufferSize,
                           Commands::ICommandHandler& commandHandler,
                           const Serialization::EnumInfo* commandType, ExceptionCallback exceptionCallback,
                           ConnectionCallback connectionCallback, int32_t logLevel)
    : _connectionCallback(std::move(connectionCallback)),
      _exceptionCallback(std::move(exceptionCallback)),
      _name(std::move(connectorName)),
      _commandType(commandType),
      _logLevel(logLevel),
      _receiveBuffer(static_cast<size_t>(receiveBufferSize > 0 ? receiveBufferSize : 1)),
      _commandHandler(commandHandler),
      _writer(std::nullopt, sendBufferSize > 0 ? sendBufferSize : 1) {
    KeepAliveTimer.Restart();
    PackageReceivedTimer.Restart();
}

bool NetConnector::Connected() {
    throw std::logic_error("NetConnector::Connected is not implemented");
}

void NetConnector::CloseAndReconnect(const std::string& reason) {
    Close(reason);
    ForceReconnect = true;
}

void NetConnector::Close(const std::string& reason) {
    // The reason is set before the flag, so that it is in place once Closing is raised.
    ClosingReason.Set(reason);
    Closing = true;
}

void NetConnector::Ready() {
    ConnectionReady = true;
    // Restarted so that the time spent connecting does not count as silence on the new connection.
    KeepAliveTimer.Restart();
    PackageReceivedTimer.Restart();
}

void NetConnector::SetPlayerRecordSource(PlayerRecordSource source) {
    std::lock_guard lock(_recordLock);
    _recordSource = std::move(source);
}

Common::DTOs::PlayerData NetConnector::CurrentPlayerRecord() {
    PlayerRecordSource source;
    {
        // Only the copy is made under the lock; the source runs outside it, so a slow one does not
        // block SetPlayerRecordSource. With no source the result is a default record with Id 0.
        std::lock_guard lock(_recordLock);
        source = _recordSource;
    }
    return source ? source() : Common::DTOs::PlayerData{};
}

void NetConnector::ReportException(const std::exception& error) {
    if (_exceptionCallback) {
        // A std::exception from the callback is logged and goes no further, so reporting one error
        // does not raise another.
        try {
            _exceptionCallback(*this, error);
        } catch (const std::exception& e) {
            ConnectorLog::Error(_name + " exception callback failed: " + e.what());
        }
    }
}

long long NetConnector::RoundedSeconds(double milliseconds) {
    // In the default rounding mode halves go to the even number: 2500 ms gives 2 and 3500 ms gives
    // 4.
    return static_cast<long long>(std::nearbyint(milliseconds / 1000.0));
}

}  // namespace Vantorel::Wispmarsh::Connectors
