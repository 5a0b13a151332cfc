// The atomic writer's temporary files: what a killed writer leaves is removed at the next start,
// and nothing else is: not the files of other writers, not ones a live writer still holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "PlatformTestSupport.h"
#include "engine/platform/AtomicFile.h"

namespace {

using PlatformTest::TempFolder;
using PlatformTest::WriteAll;

// Dates the file back by an hour, as a temporary file of a writer killed long ago.
void MakeOld(const std::filesystem::path& file) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

std::set<std::string> Names(const std::filesystem::path& folder) {
    const auto names = PlatformTest::FileNames(folder);
    return {names.begin(), names.end()};
}

TEST(StaleTemporaryFiles, OnlyTheWritersOwnPatternForTheOwnedTargetsIsRemoved) {
    TempFolder folder;
    const auto& dir = folder.Path();
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {"player.gd.tmp-a1B2c3", true},
        {"player.gd.tmp-ZZZZZZ", true},
        {"secureid.gd.tmp-000000", true},
        {"player.gd", false},                 // the target itself
        {"player.gd.tmp-abc", false},         // too short for the writer's suffix
        {"player.gd.tmp-ab-c_d", false},      // not the writer's alphabet
        {"player.gd.tmp-abcdef.bak", false},  // something else's name
        {"player.gd.tmp-abcdefg", false},
        {"player.gdx.tmp-abcdef", false},  // another target
        {"notes.txt.tmp-abcdef", false},   // a target nobody here owns
        {".tmp-abcdef", false},
    };
    for (const auto& c : cases) {
        WriteAll(dir / c.name, "partial");
        MakeOld(dir / c.name);
    }
    // Only regular files go: not a folder, not a link (nor what it points to).
    std::filesystem::create_directory(dir / "player.gd.tmp-folder");
    WriteAll(dir / "elsewhere", "kept");
    std::filesystem::create_symlink(dir / "elsewhere", dir / "player.gd.tmp-link12");
    MakeOld(dir / "player.gd.tmp-link12");

    const int removed = Engine::RemoveStaleTemporaryFiles(
        dir, [](std::string_view target) { return target == "player.gd" || target == "secureid.gd"; });

    const auto left = Names(dir);
    int expected = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(left.count(c.name) == 0, c.removed) << c.name;
        expected += c.removed ? 1 : 0;
    }
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(left.count("player.gd.tmp-folder"));
    EXPECT_TRUE(left.count("player.gd.tmp-link12"));
    EXPECT_EQ(PlatformTest::ReadAll(dir / "elsewhere"), "kept");

    // The one-file form looks only at that file's temporary files.
    WriteAll(dir / "prefs.json.tmp-Qw3rty", "partial");
    MakeOld(dir / "prefs.json.tmp-Qw3rty");
    WriteAll(dir / "player.gd.tmp-Qw3rty", "partial");
    MakeOld(dir / "player.gd.tmp-Qw3rty");
    EXPECT_EQ(Engine::RemoveStaleTemporaryFiles(dir / "prefs.json"), 1);
    EXPECT_FALSE(Names(dir).count("prefs.json.tmp-Qw3rty"));
    EXPECT_TRUE(Names(dir).count("player.gd.tmp-Qw3rty"));
}

TEST(StaleTemporaryFiles, AFileAWriterMayStillBeWritingIsLeftToIt) {
    TempFolder folder;
    const auto target = folder.Path() / "player.gd";

    // Just made: a writer may be between creating and locking it.
    WriteAll(folder.Path() / "player.gd.tmp-fresh1", "partial");
    EXPECT_EQ(Engine::RemoveStaleTemporaryFiles(target), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "player.gd.tmp-fresh1"));

    // Old, but a live writer in another process holds its lock (a slow disk, a large file).
    const auto held = folder.Path() / "player.gd.tmp-held12";
    WriteAll(held, "partial");
    MakeOld(held);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(held.c_str(), O_RDWR);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char byte = locked ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);
    EXPECT_EQ(Engine::RemoveStaleTemporaryFiles(target), 0);
    EXPECT_TRUE(std::filesystem::exists(held));

    // The writer dies without finishing: its file is stale now.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(Engine::RemoveStaleTemporaryFiles(target), 1);
    EXPECT_FALSE(std::filesystem::exists(held));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// A real writer in another process, caught while its temporary file exists and dated back so
// that only the writer's lock can keep it: the cleaning leaves it, and the write completes.
TEST(StaleTemporaryFiles, TheWritersOwnLockKeepsItsFileWhileItWrites) {
    TempFolder folder;
    const auto target = folder.Path() / "player.gd";
    const std::string bytes(16u << 20, 'r');
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        const pid_t writer = ::fork();
        if (writer == 0) {
            std::string error;
            ::_exit(Engine::WriteFileAtomically(target, bytes, error) ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(writer, &status, WNOHANG) == 0) {
            for (const auto& name : Names(folder.Path())) {
                if (caught || name.rfind("player.gd.tmp-", 0) != 0) continue;
                timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
                if (::utimensat(AT_FDCWD, (folder.Path() / name).c_str(), times, 0) != 0) continue;
                caught = true;
                EXPECT_EQ(Engine::RemoveStaleTemporaryFiles(target), 0) << "removed under a live writer";
            }
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed";
    }
    EXPECT_TRUE(caught) << "the writer was never caught at work";
    EXPECT_EQ(std::filesystem::file_size(target), bytes.size());
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"player.gd"});
}

}  // namespace
