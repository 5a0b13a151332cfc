// The sim: many bot runs as fast as the machine goes, then how they spread per spider type.
//
// Each run is played by a program of its own, forked before anything of the game exists: it boots,
// plays one run from the main menu and sends its replay (which carries the run's end) back
// through a pipe. So every run starts from exactly the state `wispmarsh --replay` reaches after
// its boot - nothing a run leaves behind (pool order, the physics world's internal lists) can reach
// the next one, and each run's replay plays back bit for bit - and the game's own threads (the
// server connection) never meet a fork. Several runs play at once with --jobs.
#include <fcntl.h>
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

using Clock = std::chrono::steady_clock;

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

RunPilot::Plan SimPlan(const Engine::AppOptions& app, const AutoplayOptions& options) {
    RunPilot::Plan plan = PlanFor(app, options);
    if (plan.spiders.empty()) plan.spiders = {SpiderType::Vanilla};
    if (!plan.levels) plan.levels = UpgradeLevels::All(0);
    return plan;
}

// The parent: hands the runs out to child programs and sums up what they send back.
class SimRuns {
public:
    SimRuns(const AutoplayOptions& options, const Engine::AppOptions& app)
        : _options(options), _plan(SimPlan(app, options)) {
        _total = _plan.runs * static_cast<int>(_plan.spiders.size());
        _jobs = options.jobs > 0 ? options.jobs
                                 : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }

    // The exit code in the parent; nullopt in a child, which is to play run `childIndex`.
    std::optional<int> Play(int& childIndex, int& childFd) {
        std::vector<Child> running;
        int next = 0;
        while (next < _total || !running.empty()) {
            while (next < _total && static_cast<int>(running.size()) < _jobs) {
                if (Launch(next, running, childFd)) {
                    childIndex = next;
                    return std::nullopt;
                }
                ++next;
            }
            Collect(running);
        }
        std::fprintf(stderr, "\n");
        PrintSummary();
        SaveWorst(_worst, _options);
        std::fflush(stdout);
        return _failed == 0 ? 0 : 1;
    }

private:
    struct Child {
        pid_t pid = -1;
        int fd = -1;
        int index = 0;
        std::vector<std::uint8_t> bytes;
    };

    // True in the child.
    bool Launch(int index, std::vector<Child>& running, int& childFd) {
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
            // The first run says what every run would (a missing sound, say); the others keep quiet.
            if (index > 0)
                if (int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0) ::dup2(quiet, STDERR_FILENO);
            childFd = fds[1];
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
        if (::poll(polls.data(), polls.size(), -1) < 0) return;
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
        std::optional<Replay> replay = exitedWell ? DecodeReplay(c.bytes, error) : std::nullopt;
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

    void PrintSummary() const {
        const double wall = std::chrono::duration<double>(Clock::now() - _started).count();
        std::printf(
            "sim: %d runs (%d per spider), seed %llu, upgrade level %d, %d at a time: %.0f s of play in %.1f "
            "s "
            "(%.0fx real time)\n",
            _played, _plan.runs, static_cast<unsigned long long>(_plan.seed), _plan.levels->swingPower, _jobs,
            _gameSeconds, wall, wall > 0 ? _gameSeconds / wall : 0.0);
        if (_failed) std::printf("sim: %d runs failed (see the log above)\n", _failed);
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

    AutoplayOptions _options;
    RunPilot::Plan _plan;
    int _total = 0;
    int _jobs = 1;
    int _played = 0;
    int _failed = 0;
    Clock::time_point _started = Clock::now();
    double _gameSeconds = 0;
    std::uint64_t _runFrames = 0;
    std::vector<Replay> _worst;
    std::map<SpiderType, std::vector<RunResult>> _bySpider;
};

// A child: plays its one run and sends the replay home.
class SimRunSession final : public AutoplaySession {
public:
    SimRunSession(Engine::Application& app, const AutoplayOptions& options)
        : _options(options), _fd(options.simResultFd), _pilot(Plan(app, options)) {
        app.OnEndOfFrame([this] {
            _pilot.AfterFrame();
            // The run's end is all the sim wants; the end screen would only cost time.
            if (!_pilot.Results().empty() || _pilot.Done()) SendAndExit();
        });
    }
    int ExitCode() const override { return 1; }  // a child that returns never played its run

private:
    static RunPilot::Plan Plan(const Engine::Application& app, const AutoplayOptions& options) {
        RunPilot::Plan plan = SimPlan(app.Options(), options);
        const int index = options.simRunIndex;
        const auto block = std::min(static_cast<std::size_t>(index / plan.runs), plan.spiders.size() - 1);
        plan.spiders = {plan.spiders[block]};
        plan.runs = 1;
        plan.firstIndex = index;
        return plan;
    }

    void SendAndExit() {
        const std::vector<std::uint8_t> bytes = EncodeReplay(_pilot.LastReplay());
        const bool sent = !_pilot.Results().empty() && WriteAll(_fd, bytes.data(), bytes.size());
        ::close(_fd);
        std::fflush(stdout);
        std::fflush(stderr);
        RemoveThrowawayHome(_options);
        // Straight out: nothing else of this program needs an orderly end.
        ::_exit(sent ? 0 : 1);
    }

    AutoplayOptions _options;
    int _fd = -1;
    RunPilot _pilot;
};

}  // namespace

std::optional<int> RunSim(AutoplayOptions& options, const Engine::AppOptions& app) {
    SimRuns sim(options, app);
    return sim.Play(options.simRunIndex, options.simResultFd);
}

std::shared_ptr<AutoplaySession> StartSim(Engine::Application& app, const AutoplayOptions& options) {
    return std::make_shared<SimRunSession>(app, options);
}

}  // namespace Wispmarsh
