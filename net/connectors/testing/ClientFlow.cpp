/*
 * Plays one scripted client visit over TCP or UDP, where each reply stamps a lap time and sends
 * the next request, so the conversation moves only as fast as the server answers. Begin creates
 * the connector, whose callbacks then lead into OnConnected, HandleCommand or Finish. Success,
 * connector errors, exceptions and aborts all end in Finish, which lets one of them through and
 * hands its result to the Done callback. The connector, result and clock are shared between
 * threads under _lock, while the finished flag, awaited stage and error code are atomics.
 */
#include "net/connectors/testing/ClientFlow.h"

#include <future>

#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/RSAParameters.h"
#include "net/connectors/TcpConnector.h"
#include "net/connectors/UdpConnector.h"

namespace Vantorel::Wispmarsh::Connectors::Testing {

using Common::Enums::Command;

ClientFlow::ClientFlow(Options options, Done done) : _options(std::move(options)), _done(std::move(done)) {}

// Begin runs only after the shared_ptr exists, because weak_from_this yields nothing before that.
// Callers must keep the returned pointer until the flow ends: the connector's callbacks hold it
// weakly and do nothing once it is gone.
std::shared_ptr<ClientFlow> ClientFlow::Start(Options options, Done done) {
    auto flow = std::shared_ptr<ClientFlow>(new ClientFlow(std::move(options), std::move(done)));
    flow->Begin();
    return flow;
}

FlowResult ClientFlow::Run(Options options, double timeoutMs) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<FlowResult>>();
    auto future = promise->get_future();
    auto flow =
        Start(std::move(options), [promise](const FlowResult& result) { promise->set_value(result); });
    // If the flow finishes just as the wait expires, Abort has no effect and get() returns the
    // real outcome. Either way the promise is set once.
    if (future.wait_for(std::chrono::duration<double, std::milli>(timeoutMs)) != std::future_status::ready) {
        flow->Abort("timeout");
    }
    return future.get();
}

// Returns the time since the previous lap and starts a new one: calls at 10 ms and 35 ms give 25
// for the second. Call it with _lock held, since it changes _lap.
double ClientFlow::Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - _lap).count();
    _lap = now;
    return ms;
}

void ClientFlow::Begin() {
    // The flow owns the connector, so a strong pointer in the connector's callbacks would form a
    // cycle that keeps both alive.
    std::weak_ptr<ClientFlow> weak = weak_from_this();
    auto onError = [weak](NetConnector&, const std::exception& e) {
        if (auto self = weak.lock()) {
            // The code must be stored before Finish, which copies it into the result.
            if (const auto* error = dynamic_cast<const ConnectorError*>(&e)) {
                self->_errorCode = error->Code();
            }
            self->Finish(false, std::string("connector error: ") + e.what());
        }
    };
    auto onReady = [weak] {
        if (auto self = weak.lock()) {
            self->OnConnected();
        }
    };
    const auto* commandType = &Serialization::EnumInfoOf<Command>();
    std::shared_ptr<NetConnector> connector;
    if (_options.transport == Transport::Tcp) {
        connector = std::make_shared<TcpConnector>("playerserver", 100000, 1024, *this, commandType, onError,
                                                   onReady, _options.logLevel);
    } else {
        connector = std::make_shared<UdpConnector>("playerserver", UDP::NetManager::PossibleMtu[0], 1024,
                                                   *this, commandType, onError, onReady, _options.logLevel,
                                                   _options.outboundGroup);
    }
    {
        // The connector is published and the clocks started before Connect, since OnConnected may
        // run on another thread at once and would send nothing if it found no connector.
        std::lock_guard lock(_lock);
        _connector = connector;
        _start = _lap = std::chrono::steady_clock::now();
    }
    try {
        connector->Connect(_options.host, _options.port, connector.get(), {});
    } catch (const std::exception& e) {
        Finish(false, std::string("connect: ") + e.what());
    }
}

void ClientFlow::OnConnected() {
    std::lock_guard lock(_lock);
    _result.timings.connect = Lap();
    if (_connector) {
        // Set before the sends, so that a failure from here on names the reply being awaited.
        _waitingFor = "StartSecureCall";
        _connector->SendCommand(Command::ServerTime, {0.0f});
        _connector->SendCommand(Command::StartSecureCall, {int32_t{1000000}});
    }
}

bool ClientFlow::HandleCommand(Commands::CommandObjectReader& reader, void*) {
    // A unique_lock, because it has to be released before Finish; the mutex is recursive, so an
    // outer hold would otherwise last through the socket close and the Done callback.
    std::unique_lock lock(_lock);
    // Replies that come in after the end are swallowed, so they cannot alter the result or send
    // more requests.
    if (_finished || !_connector) {
        return true;
    }
    auto& c = *_connector;
    try {
        switch (reader.CommandAs<Command>()) {
            case Command::StartSecureCall: {
                _result.timings.secureCall = Lap();
                _waitingFor = "GetPlayerData";
                Common::Utils::RSAParameters key;
                reader.DeserializeData(key);
                // D, P and Q are the private parts of an RSA key; a client needs only the public
                // ones, so their presence fails the flow.
                if (!key.D.empty() || !key.P.empty() || !key.Q.empty()) {
                    lock.unlock();
                    Finish(false, "the server sent private key components");
                    return true;
                }
                // Both branches are answered by GetPlayerData, which is why one awaited stage
                // covers creating and logging in.
                if (_options.secureId.empty()) {
                    c.SendCommand(Command::CreatePlayer, {Common::Utils::AsymmetricCryptoUtil::Encrypt(
                                                             _options.createPlayerProof, key)});
                } else {
                    c.SendCommand(Command::GetPlayerData,
                                  {Common::Utils::AsymmetricCryptoUtil::Encrypt(_options.secureId, key)});
                }
                return true;
            }
            case Command::GetPlayerData: {
                _result.timings.login = Lap();
                _waitingFor = "GetLeaderboardPosition";
                reader.DeserializeData(_result.record);
                // The secure id is an optional tail of the reply; without it the result's field
                // stays empty.
                if (reader.AvailableBytes() >= 4) {
                    _result.secureId = reader.GetString();
                }
                c.SendCommand(Command::GetLeaderboardPosition, {_result.record.RecordDistance});
                return true;
            }
            case Command::GetLeaderboardPosition:
                _result.timings.position = Lap();
                _waitingFor = "GetLeaderboards";
                _result.position = reader.GetInt();
                c.SendCommand(Command::GetLeaderboards, {_options.name, _options.country});
                return true;
            case Command::GetLeaderboards: {
                _result.timings.leaderboards = Lap();
                reader.DeserializeData(_result.boards);
                if (_options.sendDisconnect) {
                    // The game's record carries the name and location it sent with the boards.
                    auto record = _result.record;
                    if (!_options.name.empty()) {
                        record.Name = _options.name;
                    }
                    if (!_options.country.empty()) {
                        record.CountryCode = _options.country;
                    }
                    // Runs after the name and country are filled in, so the hook sees them and has
                    // the last word on the record.
                    if (_options.play) {
                        _options.play(record);
                    }
                    // Set before Disconnect, which sends the record this source supplies. The
                    // lambda owns a copy, so it does not depend on the flow's result.
                    c.SetPlayerRecordSource([record] { return record; });
                    c.Disconnect();
                }
                lock.unlock();
                Finish(true, "");
                return true;
            }
            default:
                return true;
        }
    } catch (const std::exception& e) {
        // Some paths unlock before calling Finish, and unlocking a unique_lock that owns nothing
        // would itself throw.
        if (lock.owns_lock()) {
            lock.unlock();
        }
        Finish(false, std::string("reply ") + reader.CommandName() + ": " + e.what());
        return false;
    }
}

// Turns false again once Finish has taken the connector, so check Finished() as well.
bool ClientFlow::ConnectionClosed() {
    std::lock_guard lock(_lock);
    return _connector && _connector->Closing;
}

void ClientFlow::Abort(const std::string& why) {
    Finish(false, why + " waiting for " + _waitingFor.load());
}

void ClientFlow::Finish(bool ok, const std::string& error) {
    // The exchange lets exactly one caller pass, even when an error callback, a reply and a
    // timeout race.
    if (_finished.exchange(true)) {
        return;
    }
    FlowResult result;
    std::shared_ptr<NetConnector> connector;
    {
        std::lock_guard lock(_lock);
        _result.ok = ok;
        _result.error = error;
        _result.timings.total =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
        // A successful flow reports "GetLeaderboards" here, the last stage set.
        _result.stage = _waitingFor.load();
        _result.errorCode = _errorCode.load();
        // Read before CloseSocket below, so the reason is not the one this function passes itself.
        if (_connector && _connector->Closing) {
            _result.closingReason = _connector->ClosingReason.Get();
        }
        result = _result;
        connector = std::move(_connector);
    }
    if (connector) {
        connector->CloseSocket(ok ? "done" : "failed");
    }
    if (_done) {
        _done(result);
    }
}

}  // namespace Vantorel::Wispmarsh::Connectors::Testing
