/*
 * Checks how the data and config folders are picked from environment values, when the data folder
 * is created and what happens if it can't be, then how app notices are filtered and passed to
 * listeners. The folder choice is tested through a lookup function passed in, so the real
 * environment is left alone. The data folder tests go through state held by Platform, so each
 * replaces its path before it ends. The lifecycle tests each use their own object and compare the
 * events received with the notices sent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "PlatformTestSupport.h"
#include "engine/platform/AppLifecycle.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Platform.h"

using namespace PlatformTest;

namespace {

// The returned lookup holds its own copy of the map, so it can outlive the argument. A name that
// is not in the map gives an empty string, just as a variable set to nothing would.
Engine::EnvironmentLookup Env(std::map<std::string, std::string> values) {
    return [values](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
}

TEST(FoldersTest, OverrideThenXdgThenHome) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* data;
        const char* config;
    } cases[] = {
        {{{"HOME", "/home/p"}}, "/home/p/.local/share/wispmarsh", "/home/p/.config/wispmarsh"},
        {{{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/xdg/data"}, {"XDG_CONFIG_HOME", "/xdg/cfg"}},
         "/xdg/data/wispmarsh",
         "/xdg/cfg/wispmarsh"},
        // Relative XDG values are not allowed and are ignored.
        {{{"HOME", "/home/p"}, {"XDG_DATA_HOME", "rel/data"}, {"XDG_CONFIG_HOME", "rel"}},
         "/home/p/.local/share/wispmarsh",
         "/home/p/.config/wispmarsh"},
        {{{"HOME", "/home/p"},
          {"XDG_DATA_HOME", "/xdg/data"},
          {"WISPMARSH_DATA_DIR", "/portable/data"},
          {"WISPMARSH_CONFIG_DIR", "/portable/cfg"}},
         "/portable/data",
         "/portable/cfg"},
    };
    for (const Case& c : cases) {
        // XDG and HOME folders get the application name appended, while an override is used as it
        // stands: /xdg/data becomes /xdg/data/wispmarsh, but /portable/data stays /portable/data.
        EXPECT_EQ(Engine::ResolveDataFolder(Env(c.env)), c.data);
        EXPECT_EQ(Engine::ResolveConfigFolder(Env(c.env)), c.config);
    }
    // A relative override is taken against the working folder (a portable install started from its folder).
    EXPECT_EQ(Engine::ResolveDataFolder(Env({{"WISPMARSH_DATA_DIR", "save"}})),
              std::filesystem::current_path() / "save");
}

TEST(FoldersTest, DataFolderIsCreatedPrivateOnFirstUse) {
    TempFolder temp;
    const std::filesystem::path folder = temp.Path() / "a" / "b" / "wispmarsh";
    Engine::Platform::SetDataFolder(folder);
    // Setting the path must not touch the disk. It is the DataFolder() call below that creates the
    // folder with its missing parents, so these two checks can't change places.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Engine::Platform::DataFolder(), folder);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The path is static state of Platform, so it is replaced here to keep it from reaching later
    // tests in the same process.
    Engine::Platform::SetDataFolder({});
}

TEST(FoldersTest, FileInTheWayIsReportedNotFatal) {
    TempFolder temp;
    WarningCapture log;
    WriteAll(temp.Path() / "blocked", "x");
    std::string error;
    EXPECT_FALSE(Engine::EnsurePrivateFolder(temp.Path() / "blocked", error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    Engine::Platform::SetDataFolder(temp.Path() / "blocked" / "inner");
    EXPECT_EQ(Engine::Platform::DataFolder(), temp.Path() / "blocked" / "inner");
    // EnsurePrivateFolder hands its failure back in the string and logs nothing, so the single
    // warning comes from the Platform calls. The path is still returned although no folder can
    // exist below a regular file.
    EXPECT_EQ(log.Warnings().size(), 1u);
    Engine::Platform::SetDataFolder({});
}

TEST(LifecycleTest, NoticesReachListenersOncePerChange) {
    Engine::AppLifecycle lifecycle;
    std::vector<Engine::AppEvent> seen;
    std::uint64_t id = lifecycle.AddListener([&](Engine::AppEvent e) { seen.push_back(e); });
    using E = Engine::AppEvent;
    // Ten notices give five events. The repeated Pause, Resume, FocusLost and Quit are dropped,
    // and so is the first FocusGained, because the app counts as focused from the start.
    for (E e : {E::Pause, E::Pause, E::Resume, E::Resume, E::FocusGained, E::FocusLost, E::FocusLost,
                E::FocusGained, E::Quit, E::Quit})
        lifecycle.Notify(e);
    EXPECT_EQ(seen, (std::vector<E>{E::Pause, E::Resume, E::FocusLost, E::FocusGained, E::Quit}));
    lifecycle.RemoveListener(id);
    // The state follows notices even when nobody listens, so Paused() turns true while the list
    // stays at five.
    lifecycle.Notify(E::Pause);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_TRUE(lifecycle.Paused());
}

TEST(LifecycleTest, ListenersChangedDuringANoticeTakeEffectNextTime) {
    Engine::AppLifecycle lifecycle;
    int late = 0, self = 0;
    // Declared before the listener and captured by reference, because the id is known only once
    // AddListener has returned.
    std::uint64_t selfId = 0;
    selfId = lifecycle.AddListener([&](Engine::AppEvent) {
        ++self;
        lifecycle.RemoveListener(selfId);
        lifecycle.AddListener([&](Engine::AppEvent) { ++late; });
    });
    lifecycle.Notify(Engine::AppEvent::Pause);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(late, 0);
    lifecycle.Notify(Engine::AppEvent::Resume);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(late, 1);
}

TEST(LifecycleTest, QuitRequestIsAFlagAnyThreadMaySet) {
    Engine::AppLifecycle lifecycle;
    EXPECT_FALSE(lifecycle.QuitRequested());
    // Joining before the check makes sure the request has been made, so the result does not depend
    // on thread timing.
    std::thread([&] { lifecycle.RequestQuit(); }).join();
    EXPECT_TRUE(lifecycle.QuitRequested());
    lifecycle.ClearQuitRequest();
    EXPECT_FALSE(lifecycle.QuitRequested());
}

}  // namespace
