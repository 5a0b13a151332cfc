// LoadRun: keeps N scripted game clients (ClientFlow) busy against one server and gathers
// flows per second and per-command latencies. Shared by wispmarsh-loadgen and the benchmark.
#pragma once

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/connectors/IoThreads.h"
#include "net/connectors/testing/ClientFlow.h"

namespace Wispmarsh::LoadGen {

using Vantorel::Wispmarsh::Connectors::Testing::ClientFlow;
using Vantorel::Wispmarsh::Connectors::Testing::FlowResult;
using Vantorel::Wispmarsh::Connectors::Testing::FlowTimings;
using Vantorel::Wispmarsh::Connectors::Testing::Transport;

struct LoadOptions {
    Transport transport = Transport::Tcp;
    std::string host = "127.0.0.1";
    int32_t port = 0;
    int32_t clients = 64;  // flows in flight at once
    int64_t flows = 2000;  // stop after this many (0: only the duration counts)
    // Flows run first and not counted: the known players build up and the server warms to
    // the steady mix of new and returning players.
    int64_t warmupFlows = 0;
    double durationSeconds = 0;  // stop after this long (0: only the flow count counts)
    double returning = 0.5;      // share of flows that log in with a known secure id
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
        if (!firstError.empty()) text += "  first failure: " + firstError + "\n";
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
            // Flows the server never answers are ended here, so a run always finishes.
            for (auto& [id, entry] : _active) {
                auto& [flow, started] = entry;
                if (flow && std::chrono::duration<double, std::milli>(now - started).count() >
                                _options.flowTimeoutMs) {
                    auto f = flow;
                    lock.unlock();
                    f->Abort("timeout");
                    lock.lock();
                    break;
                }
            }
        }
        _summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
        _summary.flowsPerSecond = static_cast<double>(_summary.ok) / _summary.seconds;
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

    // Starts one flow.
    void Launch() {
        ClientFlow::Options o;
        o.transport = _options.transport;
        o.host = _options.host;
        o.port = _options.port;
        o.createPlayerProof = _options.createPlayerProof;
        o.logLevel = _options.logLevel;
        o.outboundGroup = NextGroup();
        o.country = "DE";
        o.play = [](Vantorel::Wispmarsh::Common::DTOs::PlayerData& p) {
            p.Xp += 10;
            p.RecordDistance += 7;
        };
        uint64_t id = 0;
        {
            std::lock_guard lock(_lock);
            if (!MoreWanted()) return;
            ++_started;
            ++_inFlight;
            if (!_secureIds.empty() && std::uniform_real_distribution<>(0, 1)(_random) < _options.returning) {
                o.secureId =
                    _secureIds[std::uniform_int_distribution<size_t>(0, _secureIds.size() - 1)(_random)];
            }
            id = ++_lastId;
            _active.emplace(id, std::make_pair(nullptr, std::chrono::steady_clock::now()));
        }
        // Started outside the lock: opening a socket and connecting would otherwise hold up every
        // other client thread's completions (the clients, not the server, set the pace).
        auto flow = ClientFlow::Start(o, [this, id](const FlowResult& result) { Completed(id, result); });
        std::lock_guard lock(_lock);
        if (auto it = _active.find(id); it != _active.end()) {
            it->second.first = std::move(flow);  // still running: the timeout check may end it
        }
    }

    void Completed(uint64_t id, const FlowResult& result) {
        {
            std::lock_guard lock(_lock);
            _active.erase(id);
            if (_warmupLeft > 0) {
                if (result.ok && !result.secureId.empty()) _secureIds.push_back(result.secureId);
                if (!result.ok) {
                    ++_summary.failed;
                    if (_summary.firstError.empty()) _summary.firstError = result.error;
                }
                if (--_warmupLeft == 0) _start = std::chrono::steady_clock::now();
            } else if (result.ok) {
                ++_summary.ok;
                _summary.timings.push_back(result.timings);
                if (!result.secureId.empty()) _secureIds.push_back(result.secureId);
            } else {
                ++_summary.failed;
                if (_summary.firstError.empty()) _summary.firstError = result.error;
            }
            --_inFlight;
            ++_pendingLaunches;
        }
        // Not from inside the finished connector's callback: a failing server would otherwise
        // nest one start in the other.
        asio::post(Vantorel::Wispmarsh::Connectors::IoThreads::Context(), [this] {
            Launch();
            std::lock_guard lock(_lock);
            if (--_pendingLaunches == 0 && _inFlight == 0) {
                _changed.notify_all();
            }
        });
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
    // Flows in flight by id; the flow itself is filled in once its start has returned.
    std::unordered_map<uint64_t,
                       std::pair<std::shared_ptr<ClientFlow>, std::chrono::steady_clock::time_point>>
        _active;
    std::vector<std::string> _secureIds;
    std::mt19937_64 _random{42};
    LoadSummary _summary;
};

}  // namespace Wispmarsh::LoadGen
