// LoadRun: keeps N scripted game clients (ClientFlow) busy against one server and gathers
// flows per second and per-command latencies. Shared by wispmarsh-loadgen, the soak and the
// benchmark. A player plays one visit at a time (never two at once), so what a reply shows
// can be laid against what that player sent before; each visit sends a new name and more XP,
// and the summary keeps, per player, what the server's replies confirmed (Acknowledgements.h).
// Lost flows are counted by reason (FailureReason.h).
#pragma once

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/connectors/IoThreads.h"
#include "net/connectors/testing/ClientFlow.h"
#include "tools/loadgen/Acknowledgements.h"
#include "tools/loadgen/FailureReason.h"

namespace Wispmarsh::LoadGen {

using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;
using Vantorel::Wispmarsh::Connectors::Testing::FlowTimings;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

struct LoadOptions {
    Transport transport = Transport::Tcp;
    bool bothTransports = false;  // flows take TCP and UDP in turn
    std::string host = "127.0.0.1";
    int32_t port = 0;
    int32_t udpPort = 0;   // where UDP flows go (a relay); 0: port
    int32_t clients = 64;  // flows in flight at once
    int64_t flows = 2000;  // stop after this many (0: only the duration counts)
    // Flows run first and not counted: the known players build up and the server warms to
    // the steady mix of new and returning players.
    int64_t warmupFlows = 0;
    double durationSeconds = 0;  // stop after this long (0: only the flow count counts)
    double returning = 0.5;      // share of flows that log in with a known secure id
    int64_t maxPlayers = 0;      // once this many exist, every flow is a known player's (0: no cap)
    double restMs = 0;           // a player's next visit starts at least this long after the last
    double flowTimeoutMs = 10000;
    std::string createPlayerProof{
        Vantorel::Wispmarsh::Common::Constants::GameConstants::DefaultCreatePlayerProof};
    int32_t logLevel = 0;                              // the connectors' log bits
    std::function<void(const std::string&)> progress;  // one line about every second
};

struct LoadSummary {
    int64_t ok = 0;
    int64_t failed = 0;
    double seconds = 0;
    double flowsPerSecond = 0;
    std::vector<FlowTimings> timings;
    std::string firstError;
    std::map<std::string, int64_t> failures;         // lost flows by reason, warm-up included
    std::map<std::string, std::string> firstErrors;  // the first one's text, by reason
    std::vector<PlayerAcks> players;                 // every player whose creation was answered
    int64_t confirmed = 0;                           // changes a later reply confirmed
    int64_t arrived = 0;                             // Disconnects whose progress the next visit showed
    int64_t notArrived = 0;   // Disconnects the next visit did not show (never acknowledged)
    int64_t regressed = 0;    // replies showing less than an earlier reply had confirmed
    int64_t wrongPlayer = 0;  // logins answered with another player's record

    // The q-quantile (0..1) of one timing field, in ms.
    double Quantile(double FlowTimings::*field, double q) const {
        if (timings.empty()) return 0;
        std::vector<double> values;
        values.reserve(timings.size());
        for (const auto& t : timings) values.push_back(t.*field);
        const size_t index =
            std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
        return values[index];
    }
    std::string Report() const {
        char line[256];
        std::string text;
        std::snprintf(line, sizeof line, "flows: %lld ok, %lld failed in %.2f s = %.1f flows/s\n",
                      static_cast<long long>(ok), static_cast<long long>(failed), seconds, flowsPerSecond);
        text += line;
        const std::pair<const char*, double FlowTimings::*> fields[] = {
            {"connect", &FlowTimings::connect},
            {"StartSecureCall", &FlowTimings::secureCall},
            {"Create/GetPlayerData", &FlowTimings::login},
            {"GetLeaderboardPosition", &FlowTimings::position},
            {"GetLeaderboards", &FlowTimings::leaderboards},
            {"whole flow", &FlowTimings::total},
        };
        for (const auto& [name, field] : fields) {
            std::snprintf(line, sizeof line, "  %-24s p50 %8.2f ms   p99 %8.2f ms\n", name,
                          Quantile(field, 0.5), Quantile(field, 0.99));
            text += line;
        }
        if (!failures.empty()) {
            text += "lost flows by reason:";
            for (const auto& [reason, count] : failures) {
                std::snprintf(line, sizeof line, " %s %lld;", reason.c_str(), static_cast<long long>(count));
                text += line;
            }
            text += "\n";
            for (const auto& [reason, error] : firstErrors) {
                text += "  first " + reason + ": " + error + "\n";
            }
        }
        int64_t pending = 0;
        for (const auto& p : players) pending += p.pendingXp >= 0 ? 1 : 0;
        std::snprintf(line, sizeof line,
                      "players %zu; changes confirmed by a later reply %lld; Disconnects seen on the next "
                      "visit %lld, not seen %lld, pending %lld; wrong players %lld; regressions %lld\n",
                      players.size(), static_cast<long long>(confirmed), static_cast<long long>(arrived),
                      static_cast<long long>(notArrived), static_cast<long long>(pending),
                      static_cast<long long>(wrongPlayer), static_cast<long long>(regressed));
        text += line;
        return text;
    }
};

class LoadRun {
public:
    explicit LoadRun(LoadOptions options) : _options(std::move(options)) {}

    LoadSummary Run() {
        _start = std::chrono::steady_clock::now();
        _warmupLeft = _options.warmupFlows;
        for (int32_t i = 0; i < _options.clients; ++i) {
            Launch();
        }
        auto lastProgress = _start;
        std::unique_lock lock(_lock);
        while (_inFlight > 0 || _pendingLaunches > 0) {
            // Woken only at the end: the flows' threads must not wait for this loop's scans.
            _changed.wait_for(lock, std::chrono::milliseconds(100));
            const auto now = std::chrono::steady_clock::now();
            if (_options.progress && now - lastProgress >= std::chrono::seconds(1)) {
                lastProgress = now;
                const double seconds = std::chrono::duration<double>(now - _start).count();
                char line[160];
                std::snprintf(line, sizeof line, "%6.1f s  %lld ok  %lld failed  %.1f flows/s  in flight %d",
                              seconds, static_cast<long long>(_summary.ok),
                              static_cast<long long>(_summary.failed),
                              static_cast<double>(_summary.ok) / seconds, _inFlight);
                lock.unlock();
                _options.progress(line);
                lock.lock();
            }
            // Flows the server never answers, or whose connection closed under them, are
            // ended here, so a run always finishes. The flows are asked outside this run's lock:
            // a flow may hold its own lock while it reports to this run.
            std::vector<std::pair<std::shared_ptr<ClientFlow>, bool>> flows;  // late or not
            flows.reserve(_active.size());
            for (auto& [id, active] : _active) {
                if (active.flow) {
                    flows.emplace_back(
                        active.flow, std::chrono::duration<double, std::milli>(now - active.started).count() >
                                         _options.flowTimeoutMs);
                }
            }
            lock.unlock();
            for (auto& [flow, late] : flows) {
                if (late) {
                    flow->Abort("timeout");
                } else if (flow->ConnectionClosed()) {
                    flow->Abort("closed");
                }
            }
            flows.clear();  // a flow's last reference may go here, outside the lock
            lock.lock();
        }
        _summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
        _summary.flowsPerSecond = static_cast<double>(_summary.ok) / _summary.seconds;
        _summary.players.clear();
        for (const auto& p : _players) _summary.players.push_back(p.acks);
        return _summary;
    }

private:
    // The simulated games stand for separate processes: none of them would queue behind the
    // others' sends, so they are spread over many outbound groups instead of sharing the
    // process-wide one. Groups live as long as the process (a connection may be torn down on a
    // socket thread after a run has returned).
    static Vantorel::UDP::OutboundGroup* NextGroup() {
        static constexpr size_t Count = 64;
        static const std::vector<Vantorel::UDP::OutboundGroup*> groups = [] {
            std::vector<Vantorel::UDP::OutboundGroup*> made;
            for (size_t i = 0; i < Count; ++i) made.push_back(new Vantorel::UDP::OutboundGroup());
            return made;
        }();
        static std::atomic<size_t> next{0};
        return groups[next.fetch_add(1, std::memory_order_relaxed) % Count];
    }

    bool MoreWanted() const {
        const int64_t started = _started;
        if (_options.flows > 0 && started >= _options.flows + _options.warmupFlows) return false;
        if (_options.durationSeconds > 0 && _warmupLeft == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count() >=
                _options.durationSeconds) {
            return false;
        }
        return true;
    }

    // A player known to this run.
    struct Player {
        std::string secureId;
        int64_t nextNameSeq = 1;
        PlayerAcks acks;
    };
    // One flow in flight.
    struct Active {
        std::shared_ptr<ClientFlow> flow;  // filled in once its start has returned
        std::chrono::steady_clock::time_point started;
        int64_t player = -1;  // index into _players; -1 for a new player
        int64_t nameSeq = 1;
        Transport transport = Transport::Tcp;
    };

    // Resting players whose rest is over become available (with _lock held).
    void WakeRested(std::chrono::steady_clock::time_point now) {
        while (!_resting.empty() && _resting.front().first <= now) {
            _available.push_back(_resting.front().second);
            _resting.pop_front();
        }
    }

    // Starts one flow.
    void Launch() {
        ClientFlow::Options o;
        o.host = _options.host;
        o.createPlayerProof = _options.createPlayerProof;
        o.logLevel = _options.logLevel;
        o.outboundGroup = NextGroup();
        o.country = "DE";
        uint64_t id = 0;
        {
            std::lock_guard lock(_lock);
            if (!MoreWanted()) return;
            const auto now = std::chrono::steady_clock::now();
            WakeRested(now);
            const bool capped = _options.maxPlayers > 0 &&
                                static_cast<int64_t>(_players.size()) + _creating >= _options.maxPlayers;
            Active active;
            active.started = now;
            if (!_available.empty() &&
                (capped || std::uniform_real_distribution<>(0, 1)(_random) < _options.returning)) {
                const size_t pick = std::uniform_int_distribution<size_t>(0, _available.size() - 1)(_random);
                active.player = _available[pick];
                _available[pick] = _available.back();
                _available.pop_back();
                auto& player = _players[static_cast<size_t>(active.player)];
                o.secureId = player.secureId;
                active.nameSeq = player.nextNameSeq++;
            } else if (capped) {
                RetryLater();  // every player is busy or resting
                return;
            } else {
                ++_creating;
            }
            active.transport = _options.bothTransports ? (_started % 2 == 0 ? Transport::Tcp : Transport::Udp)
                                                       : _options.transport;
            ++_started;
            ++_inFlight;
            o.name = NameForSeq(active.nameSeq);
            o.transport = active.transport;
            o.port =
                active.transport == Transport::Udp && _options.udpPort > 0 ? _options.udpPort : _options.port;
            o.play = [](Vantorel::Wispmarsh::Common::DTOs::PlayerData& p) {
                p.Xp += 10;
                p.RecordDistance += 7;
            };
            id = ++_lastId;
            _active.emplace(id, std::move(active));
        }
        // Started outside the lock: opening a socket and connecting would otherwise hold up every
        // other client thread's completions (the clients, not the server, set the pace).
        auto flow = ClientFlow::Start(o, [this, id](const FlowResult& result) { Completed(id, result); });
        std::lock_guard lock(_lock);
        if (auto it = _active.find(id); it != _active.end()) {
            it->second.flow = std::move(flow);  // still running: the timeout check may end it
        }
    }

    // No player may visit now; another try shortly.
    void RetryLater() {
        ++_pendingLaunches;
        auto timer = std::make_shared<asio::steady_timer>(
            Vantorel::Wispmarsh::Connectors::IoThreads::Context(), std::chrono::milliseconds(20));
        timer->async_wait([this, timer](std::error_code) { LaunchPending(); });
    }

    // A launch counted in _pendingLaunches; the last one out wakes the run's loop.
    void LaunchPending() {
        Launch();
        std::lock_guard lock(_lock);
        if (--_pendingLaunches == 0 && _inFlight == 0) {
            _changed.notify_all();
        }
    }

    // What the replies of one flow confirm about its player (with _lock held).
    void Learn(const Active& active, const FlowResult& result) {
        const bool gotRecord = result.timings.login > 0;  // the GetPlayerData reply came
        int64_t index = active.player;
        if (index < 0) {
            --_creating;
            if (!gotRecord || result.secureId.empty()) return;  // its id never reached us
            Player created;
            created.secureId = result.secureId;
            created.nextNameSeq = 2;
            created.acks.id = result.record.Id;
            index = static_cast<int64_t>(_players.size());
            _players.push_back(std::move(created));
        }
        auto& player = _players[static_cast<size_t>(index)];
        auto& acks = player.acks;
        const auto rest = [&] {
            _resting.emplace_back(std::chrono::steady_clock::now() +
                                      std::chrono::microseconds(static_cast<int64_t>(_options.restMs * 1000)),
                                  index);
        };
        if (gotRecord && active.player >= 0 && result.record.Id != acks.id) {
            ++_summary.wrongPlayer;  // another player's record: nothing about this one is learnt
            rest();
            return;
        }
        if (gotRecord) {
            const int64_t xp = result.record.Xp;
            const int64_t distance = result.record.RecordDistance;
            if (xp < acks.xp || distance < acks.recordDistance) ++_summary.regressed;
            if (acks.pendingXp >= 0) {
                if (xp >= acks.pendingXp && distance >= acks.pendingDistance) {
                    ++_summary.arrived;
                    ++_summary.confirmed;
                    ++acks.changes;
                } else {
                    ++_summary.notArrived;
                }
                acks.pendingXp = acks.pendingDistance = -1;
            }
            acks.xp = std::max(acks.xp, xp);
            acks.recordDistance = std::max(acks.recordDistance, distance);
        }
        if (result.ok) {
            // The boards' reply confirms the name sent with them; the Disconnect after it
            // carries the progress the next visit will show.
            acks.nameSeq = std::max(acks.nameSeq, active.nameSeq);
            ++acks.changes;
            ++_summary.confirmed;
            acks.pendingXp = result.record.Xp + 10;
            acks.pendingDistance = result.record.RecordDistance + 7;
        }
        rest();
    }

    void Completed(uint64_t id, const FlowResult& result) {
        {
            std::lock_guard lock(_lock);
            auto it = _active.find(id);
            if (it != _active.end()) {
                Learn(it->second, result);
                if (!result.ok) {
                    const std::string reason = FailureReason(result, it->second.transport);
                    ++_summary.failures[reason];
                    _summary.firstErrors.try_emplace(reason, result.error);
                }
                _active.erase(it);
            }
            if (_warmupLeft > 0) {
                if (!result.ok) {
                    ++_summary.failed;
                    if (_summary.firstError.empty()) _summary.firstError = result.error;
                }
                if (--_warmupLeft == 0) _start = std::chrono::steady_clock::now();
            } else if (result.ok) {
                ++_summary.ok;
                _summary.timings.push_back(result.timings);
            } else {
                ++_summary.failed;
                if (_summary.firstError.empty()) _summary.firstError = result.error;
            }
            --_inFlight;
            ++_pendingLaunches;
        }
        // Not from inside the finished connector's callback: a failing server would otherwise
        // nest one start in the other.
        asio::post(Vantorel::Wispmarsh::Connectors::IoThreads::Context(), [this] { LaunchPending(); });
    }

    LoadOptions _options;
    std::recursive_mutex _lock;  // a flow may finish inside ClientFlow::Start
    std::condition_variable_any _changed;
    std::chrono::steady_clock::time_point _start;
    int64_t _started = 0;
    int64_t _warmupLeft = 0;
    int32_t _inFlight = 0;
    int32_t _pendingLaunches = 0;
    uint64_t _lastId = 0;
    std::unordered_map<uint64_t, Active> _active;  // flows in flight by id
    std::vector<Player> _players;
    std::vector<int64_t> _available;  // players neither visiting nor resting
    std::deque<std::pair<std::chrono::steady_clock::time_point, int64_t>> _resting;  // in order of waking
    int64_t _creating = 0;  // new players' flows in flight
    std::mt19937_64 _random{42};
    LoadSummary _summary;
};

}  // namespace Wispmarsh::LoadGen
