// The sim: many bot runs as fast as the machine goes, then how they spread per spider type.
//
// Each run is played by a child process forked from the booted game at its main menu, so every
// run starts from exactly the state a fresh `wispmarsh --replay` reaches after its boot: nothing a
// run leaves behind (pool order, the physics world's internal lists) can reach the next one, and
// each run's replay plays back bit for bit. The child sends its replay (which carries the run's
// end) back through a pipe. Several children run at once with --jobs.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "engine/core/Log.h"
#include "game/Autoplay.h"
#include "game/AutoplayShared.h"
#include "gameplay/autoplay/RunPilot.h"
#include "gameplay/autoplay/RunSpread.h"

namespace Wispmarsh {

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class SimSession final : public AutoplaySession {
public:
    SimSession(Engine::Application& app, const AutoplayOptions& options, RunPilot::Plan plan)
        : _app(app), _options(options), _plan(std::move(plan)) {
        _total = _plan.runs * static_cast<int>(std::max<std::size_t>(_plan.spiders.size(), 1));
        _jobs = _options.jobs > 0 ? _options.jobs
                                  : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        _app.OnEndOfFrame([this] { AfterFrame(); });
    }
    ~SimSession() override {
        if (!_child) RemoveThrowawayHome(_options);
    }

    int ExitCode() const override { return _failed == 0 && _played == _total ? 0 : 1; }

private:
    using Clock = std::chrono::steady_clock;

    struct Child {
        pid_t pid = -1;
        int fd = -1;
        int index = 0;
        std::vector<std::uint8_t> bytes;
    };

    void AfterFrame() {
        if (_child) {
            _pilot->AfterFrame();
            // The run's end is all the sim wants; the end screen would only cost time.
            if (!_pilot->Results().empty() || _pilot->Done()) SendAndExit();
            return;
        }
        if (_finished || !RunPilot::GameReady()) return;
        if (PlayAll()) return;  // this process is now a child playing one run
        _finished = true;
        PrintSummary();
        SaveWorst(_worst, _options);
        std::fflush(stdout);
        _app.Quit();
    }

    SpiderType SpiderOf(int index) const {
        if (_plan.spiders.empty()) return SpiderType::Vanilla;
        return _plan
            .spiders[std::min(static_cast<std::size_t>(index / _plan.runs), _plan.spiders.size() - 1)];
    }

    // True in a forked child, which goes back to the frame loop to play its run.
    bool PlayAll() {
        _started = Clock::now();
        const int jobs = _jobs;
        std::vector<Child> running;
        int next = 0;
        while (next < _total || !running.empty()) {
            while (next < _total && static_cast<int>(running.size()) < jobs) {
                if (Launch(next, running)) return true;
                ++next;
            }
            Collect(running);
        }
        std::fprintf(stderr, "\n");
        return false;
    }

    bool Launch(int index, std::vector<Child>& running) {
        int fds[2];
        std::fflush(stdout);
        std::fflush(stderr);
        if (::pipe(fds) != 0) {
            Engine::Log::Error("sim: no pipe for run " + std::to_string(index + 1));
            ++_failed;
            return false;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            Engine::Log::Error("sim: cannot start run " + std::to_string(index + 1));
            ::close(fds[0]);
            ::close(fds[1]);
            ++_failed;
            return false;
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (const Child& other : running) ::close(other.fd);
            _child = true;
            _resultFd = fds[1];
            RunPilot::Plan one = _plan;
            one.runs = 1;
            one.spiders = {SpiderOf(index)};
            one.firstIndex = index;
            _pilot = std::make_unique<RunPilot>(one);
            // In this same frame, as a replay starts its run on the first frame the game is ready.
            _pilot->AfterFrame();
            return true;
        }
        ::close(fds[1]);
        running.push_back({pid, fds[0], index, {}});
        return false;
    }

    // Reads what the children have sent; a child whose pipe has closed is done.
    void Collect(std::vector<Child>& running) {
        std::vector<pollfd> polls;
        for (const Child& c : running) polls.push_back({c.fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) return;
        for (std::size_t i = running.size(); i-- > 0;) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = running[i];
            std::uint8_t buffer[65536];
            const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                c.bytes.insert(c.bytes.end(), buffer, buffer + n);
                continue;
            }
            ::close(c.fd);
            int status = 0;
            ::waitpid(c.pid, &status, 0);
            Finished(c, WIFEXITED(status) && WEXITSTATUS(status) == 0);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    void Finished(const Child& c, bool exitedWell) {
        std::string error;
        std::optional<Replay> replay = exitedWell ? DecodeReplay(c.bytes, error) : std::optional<Replay>{};
        if (!replay) {
            Engine::Log::Error("sim: run " + std::to_string(c.index + 1) + " failed" +
                               (error.empty() ? "" : ": " + error));
            ++_failed;
            return;
        }
        ++_played;
        RunResult r;
        r.index = c.index;
        r.spider = replay->spider;
        r.distance = replay->distance;
        r.flies = static_cast<int>(replay->flies);
        r.end = replay->end;
        r.frames = replay->endFrame;
        r.seconds = replay->endFrame * static_cast<double>(replay->frameTime);
        _gameSeconds += r.seconds;
        _runFrames += r.frames;
        _bySpider[r.spider].push_back(r);
        if (!_options.saveRunsFolder.empty())
            SaveReplay(*replay, _options.saveRunsFolder, "run-" + std::to_string(c.index + 1));
        KeepIfWorst(_worst, *replay, _options.saveWorst);
        const double wall = std::chrono::duration<double>(Clock::now() - _started).count();
        std::fprintf(stderr, "\rsim: %d/%d runs, %.0f s of play in %.1f s (%.0fx real time)   ",
                     _played + _failed, _total, _gameSeconds, wall, wall > 0 ? _gameSeconds / wall : 0.0);
        std::fflush(stderr);
    }

    void SendAndExit() {
        const std::vector<std::uint8_t> bytes = EncodeReplay(_pilot->LastReplay());
        const bool sent = !_pilot->Results().empty() && WriteAll(_resultFd, bytes.data(), bytes.size());
        ::close(_resultFd);
        std::fflush(stdout);
        std::fflush(stderr);
        // Straight out: the parent owns the files, the folders and everything else shared.
        ::_exit(sent ? 0 : 1);
    }

    void PrintSummary() const {
        const double wall = std::chrono::duration<double>(Clock::now() - _started).count();
        const std::string level = _options.level ? std::to_string(*_options.level) : std::string("0");
        std::printf(
            "sim: %d runs (%d per spider), seed %llu, upgrade level %s, %d at a time: %.0f s of play in %.1f "
            "s "
            "(%.0fx real time, %.1f us per run frame)\n",
            _played, _plan.runs, static_cast<unsigned long long>(_plan.seed), level.c_str(), _jobs,
            _gameSeconds, wall, wall > 0 ? _gameSeconds / wall : 0.0,
            _runFrames ? wall * 1e6 * _jobs / static_cast<double>(_runFrames) : 0.0);
        if (_failed) std::printf("sim: %d runs failed (see the log)\n", _failed);
        for (const auto& [spider, runs] : _bySpider) {
            std::vector<float> distances, flies;
            int ends[3] = {0, 0, 0};
            for (const RunResult& r : runs) {
                distances.push_back(r.distance);
                flies.push_back(static_cast<float>(r.flies));
                ++ends[static_cast<int>(r.end)];
            }
            std::printf("  %-9s %4zu runs  distance %s  |  flies %s  |  fell %d, mowed %d, time up %d\n",
                        TypeName(spider).c_str(), runs.size(), RunSpread::Of(distances).Describe().c_str(),
                        RunSpread::Of(flies).Describe().c_str(), ends[0], ends[1], ends[2]);
        }
    }

    Engine::Application& _app;
    AutoplayOptions _options;
    RunPilot::Plan _plan;
    int _total = 0;
    int _jobs = 1;
    int _played = 0;
    int _failed = 0;
    bool _finished = false;
    Clock::time_point _started = Clock::now();
    double _gameSeconds = 0;
    std::uint64_t _runFrames = 0;
    std::vector<Replay> _worst;
    std::map<SpiderType, std::vector<RunResult>> _bySpider;
    // In a child: the one run it plays and where its replay goes.
    bool _child = false;
    int _resultFd = -1;
    std::unique_ptr<RunPilot> _pilot;
};

}  // namespace

std::shared_ptr<AutoplaySession> StartSim(Engine::Application& app, const AutoplayOptions& options) {
    RunPilot::Plan plan = PlanFor(app, options);
    if (plan.spiders.empty()) plan.spiders = {SpiderType::Vanilla};
    if (!plan.levels) plan.levels = UpgradeLevels::All(0);
    return std::make_shared<SimSession>(app, options, plan);
}

}  // namespace Wispmarsh
