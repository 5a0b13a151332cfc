// What a run costs: the booted game (every module, the real boot scene and lawn on the real Bullet
// world, headless) played by the bot, frame by frame.
//
//   frame  p50 / p99 / worst microseconds per frame of live runs, split into the physics steps and
//          the rest (gameplay, interface, animation), each against the 16.7 ms of a 60 Hz frame;
//          and heap allocations per frame once a first run has warmed everything up - with the
//          places that allocate, when any do.
//   sim    runs `wispmarsh sim` (the program next to this one) on one core: game seconds played
//          per wall second over 100 runs, and the bot's distances per spider type at upgrade
//          level 0 and at full upgrades.
//
//   bench_gameplay [frame|sim] [--runs N]
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio/AudioRegistration.h"
#include "engine/app/Application.h"
#include "engine/content/Content.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PreferenceStore.h"
#include "engine/platform/Random.h"
#include "game/Registration.h"
#include "gameplay/InGameController.h"
#include "gameplay/autoplay/RunPilot.h"
#include "shell/SceneService.h"

// ---- counting allocations -----------------------------------------------------------------------

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocations{0};

// Where the counted allocations came from: raw return addresses, kept without allocating.
constexpr int kSiteDepth = 12;
constexpr std::size_t kSites = 4096;
struct Site {
    std::array<void*, kSiteDepth> frames{};
    int depth = 0;
};
Site g_sites[kSites];
std::uint64_t g_seen = 0;  // allocations offered to the sample (main thread)
std::uint64_t g_lcg = 88172645463325252ULL;
thread_local bool t_inHook = false;

// A uniform sample of every counted allocation (reservoir sampling), so the long tail of a
// measurement is as likely to be shown as its first frames.
void Counted() {
    if (!g_counting.load(std::memory_order_relaxed) || t_inHook) return;
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t slot = g_seen++;
    if (slot >= kSites) {
        g_lcg = g_lcg * 6364136223846793005ULL + 1442695040888963407ULL;
        slot = (g_lcg >> 11) % g_seen;
        if (slot >= kSites) return;
    }
    t_inHook = true;
    g_sites[slot].depth = ::backtrace(g_sites[slot].frames.data(), kSiteDepth);
    t_inHook = false;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    Counted();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetUs = 1e6 / 60.0;

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size()));
    return v[std::min(rank, v.size() - 1)];
}

std::string Demangled(const char* symbol) {
    // "binary(_ZN...+0x12) [0x...]": the mangled name sits between '(' and '+'.
    std::string s(symbol);
    const auto open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return s;
    const std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

// "file:line" of a return address in this program, inlined callers outermost last.
std::string SourceLine(void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fbase) return "?";
    const auto offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
    char command[512];
    std::snprintf(command, sizeof command, "addr2line -i -e /proc/%d/exe 0x%zx 2>/dev/null",
                  static_cast<int>(::getpid()), static_cast<std::size_t>(offset));
    std::string lines;
    if (FILE* pipe = ::popen(command, "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            if (const auto at = l.find("/work/"); at != std::string::npos)
                l = l.substr(l.find('/', at + 6) + 1);
            lines += (lines.empty() ? "" : " < ") + l;
        }
        ::pclose(pipe);
    }
    return lines.empty() ? "?" : "[" + lines + "]";
}

// The allocating places, most frequent first: the first frames of the game's own code, the
// first of them with its source line (inlined steps included).
void PrintSites() {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(g_seen, kSites));
    struct Group {
        int count = 0;
        void* address = nullptr;
    };
    std::map<std::string, Group> sites;
    for (std::size_t i = 0; i < count; ++i) {
        char** symbols = ::backtrace_symbols(g_sites[i].frames.data(), g_sites[i].depth);
        std::string where;
        void* first = nullptr;
        int shown = 0;
        // Frame 0 is Counted, 1 operator new; the callers start at 2.
        for (int f = 2; f < g_sites[i].depth && shown < 3; ++f) {
            const std::string name = Demangled(symbols[f]);
            if (name.rfind("std::", 0) == 0 || name.rfind("__gnu", 0) == 0 || name.find("operator new") == 0)
                continue;
            if (!first) first = g_sites[i].frames[static_cast<std::size_t>(f)];
            where += (shown ? "  <-  " : "") + name.substr(0, 90);
            ++shown;
        }
        std::free(symbols);
        Group& group = sites[where];
        ++group.count;
        if (!group.address) group.address = first;
    }
    std::vector<std::pair<int, const std::pair<const std::string, Group>*>> sorted;
    for (const auto& entry : sites) sorted.push_back({entry.second.count, &entry});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  allocating places (a uniform sample of %zu allocations):\n", count);
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 12); ++i) {
        const auto& [where, group] = *sorted[i].second;
        std::printf("    %5d  %s\n           %s\n", group.count, SourceLine(group.address).c_str(),
                    where.c_str());
    }
}

// The program's start-up, as game/main.cpp does it, on a throwaway record.
std::unique_ptr<Engine::Application> BootGame(const std::filesystem::path& home) {
    Wispmarsh::RegisterTypes();
    std::filesystem::create_directories(home);
    Engine::Platform::SetDataFolder(home);
    Engine::Platform::SetConfigFolder(home);
    Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
    Engine::Random::Seed(1);
    Engine::AppOptions options;
    options.headless = true;
    options.fast = true;
    options.quiet = true;
    options.content = Engine::Content::DefaultRoot().string();
    auto app = std::make_unique<Engine::Application>(options);
    Engine::Content::SetExtraRoots(Engine::Content::DefaultExtraRoots());
    Wispmarsh::AddAudioService(app->GetScene());
    if (!Engine::Content::LoadScene(app->GetScene(), "Scenes/Boot")) return nullptr;
    return app;
}

int FrameBench(int runs) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("wispmarsh-bench-" + std::to_string(::getpid()));
    std::unique_ptr<Engine::Application> app = BootGame(home);
    if (!app) {
        std::fprintf(stderr, "bench: the boot scene did not load (run from the build, with the content)\n");
        return 1;
    }
    Engine::Scene& scene = app->GetScene();
    Wispmarsh::RunPilot::Plan plan;
    plan.runs = runs + 1;  // the first warms the pools, the lawn's bodies and every list up
    plan.seed = 2024;
    Wispmarsh::RunPilot pilot(plan);

    std::vector<double> physics, rest, total, bot;
    std::uint64_t framesMeasured = 0, framesAllocating = 0, worstAllocations = 0, allocations = 0;
    const float dt = 1.0f / 60.0f;
    for (std::uint64_t f = 0; f < 60ull * 60 * 60 && !pilot.Done(); ++f) {
        auto* controller =
            dynamic_cast<Wispmarsh::InGameController*>(Wispmarsh::SceneService::InGameController());
        const bool measured = pilot.InRun() && pilot.Results().size() >= 1 && controller &&
                              controller->State() == Wispmarsh::RunState::Playing;
        if (measured) {
            g_allocations = 0;
            g_counting = true;
        }
        // Scene::RunFrame, phase by phase: the fixed steps are the physics (and the triggers).
        Engine::Scene::SetCurrent(&scene);
        const auto t0 = Clock::now();
        Engine::Time::BeginFrame(dt);
        scene.RunFixedSteps();
        const auto t1 = Clock::now();
        scene.RunStart();
        scene.RunUpdate();
        scene.RunSteps();
        scene.RunAnimate();
        scene.RunLateUpdate();
        scene.RunDestroy();
        scene.RunRender();
        Engine::Platform::Flush();
        const auto t2 = Clock::now();
        pilot.AfterFrame();
        const auto t3 = Clock::now();
        g_counting = false;
        if (!measured) continue;
        ++framesMeasured;
        const std::uint64_t a = g_allocations.load();
        allocations += a;
        framesAllocating += a > 0;
        worstAllocations = std::max(worstAllocations, a);
        physics.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        rest.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        total.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
        bot.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }

    double played = 0;
    for (std::size_t i = 1; i < pilot.Results().size(); ++i) played += pilot.Results()[i].seconds;
    std::printf(
        "frame: %llu frames of %zu live runs after a warm-up run (%.0f s of play, Vanilla, level 0)\n",
        static_cast<unsigned long long>(framesMeasured), pilot.Results().size() - 1, played);
    std::printf("  %-26s %9s %9s %9s %14s\n", "us per frame", "p50", "p99", "worst", "p99 of 16.7ms");
    auto row = [](const char* name, const std::vector<double>& v) {
        const double p99 = Percentile(v, 99);
        std::printf("  %-26s %9.1f %9.1f %9.1f %13.2f%%\n", name, Percentile(v, 50), p99,
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()), 100.0 * p99 / kFrameBudgetUs);
    };
    row("physics (fixed steps)", physics);
    row("gameplay and the rest", rest);
    row("whole frame", total);
    row("the bot's look and press", bot);
    std::printf("  goal: whole-frame p99 <= 3%% of the frame budget (500 us)\n");
    std::printf(
        "  heap allocations: %.3f per frame, %llu frames of %llu allocate, the worst %llu (goal: 0)\n",
        framesMeasured ? static_cast<double>(allocations) / static_cast<double>(framesMeasured) : 0.0,
        static_cast<unsigned long long>(framesAllocating), static_cast<unsigned long long>(framesMeasured),
        static_cast<unsigned long long>(worstAllocations));
    if (allocations > 0) PrintSites();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

// The sim as a player of this build runs it, on one core.
int SimBench(const char* self, int runs) {
    const std::filesystem::path game = std::filesystem::path(self).parent_path() / "wispmarsh";
    if (!std::filesystem::exists(game)) {
        std::fprintf(stderr, "bench: %s is not built\n", game.c_str());
        return 1;
    }
    const std::string content = Engine::Content::DefaultRoot().string();
    int failed = 0;
    auto sim = [&](const std::string& arguments) {
        const std::string command =
            game.string() + " sim --content " + content + " --jobs 1 " + arguments + " 2>/dev/null";
        std::printf("$ wispmarsh sim --jobs 1 %s\n", arguments.c_str());
        std::fflush(stdout);
        failed += std::system(command.c_str()) != 0;
    };
    sim("--runs " + std::to_string(runs) + " --spider Vanilla --seed 1 --level 0");
    const std::string perType = std::to_string(std::max(runs / 5, 5));
    sim("--runs " + perType + " --spider all --seed 2 --level 0");
    sim("--runs " + perType + " --spider all --seed 2 --level max");
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string part = "all";
    int runs = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "frame" || arg == "sim") {
            part = arg;
        } else {
            std::fprintf(stderr, "usage: bench_gameplay [frame|sim] [--runs N]\n");
            return 2;
        }
    }
    int code = 0;
    if (part != "sim") code |= FrameBench(3);
    if (part != "frame") code |= SimBench(argv[0], runs);
    return code;
}
