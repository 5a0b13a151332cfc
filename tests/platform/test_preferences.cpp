/*
 * Checks the preference store that keeps integers, floats and text in a JSON file: what survives a
 * reload, when changes are written, and how failed writes and damaged files are handled. Most
 * tests change values through one store and then open a second one on the same path, so the second
 * sees only what reached the disk. Failures are provoked with real means, such as folder
 * permissions, a file-size limit or a folder in the file's place, and are judged by the captured
 * warnings and the names left in the folder. The process-wide changes, such as limits, signal
 * handling and the installed store, are undone by the test that made them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "PlatformTestSupport.h"
#include "engine/platform/DesktopPreferenceStore.h"
#include "engine/platform/Platform.h"

using Engine::DesktopPreferenceStore;
using namespace PlatformTest;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // The cfg folder does not exist at first. Tests that put a file there by hand create it
    // themselves, the others leave that to the store.
    std::filesystem::path File() const { return _folder.Path() / "cfg" / "prefs.json"; }
    // Each call builds a separate store that loads the file anew, so Open()->GetInt(...) shows the
    // saved value and not the one another store holds in memory.
    std::unique_ptr<DesktopPreferenceStore> Open() {
        return std::make_unique<DesktopPreferenceStore>(File());
    }

    TempFolder _folder;
    // Collects warnings for the whole test, so the expected counts cover every store opened in it.
    WarningCapture _log;
};

TEST_F(PreferencesTest, AllThreeKindsSurviveAReload) {
    // The zero byte is appended as a single character, because building the string from a literal
    // would stop at it. The tail holds a two-byte and a four-byte UTF-8 character.
    const std::string odd =
        std::string("line\nbreak \"quoted\" \\ tab\t nul") + '\0' + " end \xC3\xBC \xF0\x9F\x95\xB7";
    {
        // This store lives in its own block, so it is gone before the next one loads the file.
        auto prefs = Open();
        prefs->SetInt("deaths", 41);
        prefs->SetInt("deaths", 42);  // a later set replaces the value
        prefs->SetInt("min", std::numeric_limits<std::int32_t>::min());
        prefs->SetInt("max", std::numeric_limits<std::int32_t>::max());
        prefs->SetFloat("playerXP", 1234.5678f);
        prefs->SetFloat("tiny", std::numeric_limits<float>::denorm_min());
        prefs->SetFloat("huge", -std::numeric_limits<float>::max());
        // JSON has no number for infinity or NaN, so these two check that the store has some other
        // way to write them.
        prefs->SetFloat("inf", std::numeric_limits<float>::infinity());
        prefs->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        prefs->SetString("language", "German");
        prefs->SetString("empty", "");
        prefs->SetString(odd, odd);  // keys are arbitrary text too
        // A key holds one value of one kind. Setting an integer drops the text, so reading the key
        // as text gives the default later on.
        prefs->SetString("kindChanges", "was text");
        prefs->SetInt("kindChanges", 7);
        prefs->SetInt("gone", 1);
        prefs->DeleteKey("gone");
        ASSERT_TRUE(prefs->Save());
    }
    auto prefs = Open();
    EXPECT_EQ(prefs->GetInt("deaths"), 42);
    EXPECT_EQ(prefs->GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(prefs->GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(prefs->GetFloat("playerXP"), 1234.5678f);  // exact, not approximately
    EXPECT_EQ(prefs->GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(prefs->GetFloat("huge"), -std::numeric_limits<float>::max());
    EXPECT_EQ(prefs->GetFloat("inf"), std::numeric_limits<float>::infinity());
    // NaN is not equal to itself, so an equality check would fail even after a correct reload.
    EXPECT_TRUE(std::isnan(prefs->GetFloat("nan")));
    EXPECT_EQ(prefs->GetString("language"), "German");
    EXPECT_TRUE(prefs->HasKey("empty"));
    // A stored empty text is a value, so the default must not replace it.
    EXPECT_EQ(prefs->GetString("empty", "default"), "");
    EXPECT_EQ(prefs->GetString(odd), odd);
    EXPECT_EQ(prefs->GetInt("kindChanges"), 7);
    EXPECT_EQ(prefs->GetString("kindChanges", "none"), "none");
    EXPECT_FALSE(prefs->HasKey("gone"));
    EXPECT_EQ(_log.All(), "");

    prefs->DeleteAll();
    prefs->Save();
    EXPECT_FALSE(Open()->HasKey("deaths"));
}

TEST_F(PreferencesTest, ReadingAnotherKindOrAMissingKeyGivesTheDefault) {
    auto prefs = Open();
    prefs->SetInt("i", 5);
    prefs->SetFloat("f", 2.5f);
    prefs->SetString("s", "text");
    struct Case {
        const char* key;
        std::int32_t intValue;
        float floatValue;
        std::string stringValue;
    } cases[] = {
        {"i", 5, -1.0f, "def"},
        {"f", -1, 2.5f, "def"},
        {"s", -1, -1.0f, "text"},
        {"missing", -1, -1.0f, "def"},
    };
    // Kinds are not converted: the key holding integer 5 gives the default -1.0 when read as a
    // float, not 5.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefs->GetInt(c.key, -1), c.intValue);
        EXPECT_EQ(prefs->GetFloat(c.key, -1.0f), c.floatValue);
        EXPECT_EQ(prefs->GetString(c.key, "def"), c.stringValue);
    }
    EXPECT_EQ(prefs->GetInt("missing"), 0);
    EXPECT_EQ(prefs->GetFloat("missing"), 0.0f);
    EXPECT_EQ(prefs->GetString("missing"), "");
}

TEST_F(PreferencesTest, InvalidUtf8IsRefusedWithAWarning) {
    auto prefs = Open();
    // Key and value are both checked. C3 opens a two-byte character that never ends, C0 AF is a
    // slash written in too many bytes, and ED A0 80 encodes the surrogate U+D800.
    prefs->SetString("bad\xC3", "x");
    prefs->SetString("fine", "overlong \xC0\xAF");
    prefs->SetString("surrogate", "\xED\xA0\x80");
    EXPECT_FALSE(prefs->HasKey("bad\xC3"));
    EXPECT_FALSE(prefs->HasKey("fine"));
    EXPECT_FALSE(prefs->HasKey("surrogate"));
    EXPECT_EQ(_log.Warnings().size(), 3u);
    // A refused set changes nothing, so the store has no unsaved changes, and Save() with nothing
    // to write counts as success.
    EXPECT_FALSE(prefs->HasUnsavedChanges());
    EXPECT_TRUE(prefs->Save());
}

TEST_F(PreferencesTest, ChangesAreWrittenByFlushAfterTheIntervalAndOnDestruction) {
    auto prefs = Open();
    // An hour is far longer than the test runs, so the second Flush() surely falls within the
    // interval.
    prefs->SetAutoSaveInterval(std::chrono::hours(1));
    prefs->SetInt("deaths", 1);
    prefs->Flush();  // first write of the session is not held back
    EXPECT_EQ(Open()->GetInt("deaths"), 1);

    prefs->SetInt("deaths", 2);
    prefs->Flush();  // within the interval: waits
    EXPECT_TRUE(prefs->HasUnsavedChanges());
    EXPECT_EQ(Open()->GetInt("deaths"), 1);

    // With an interval of zero the waiting change is due at once.
    prefs->SetAutoSaveInterval(std::chrono::milliseconds(0));
    prefs->Flush();
    EXPECT_FALSE(prefs->HasUnsavedChanges());
    EXPECT_EQ(Open()->GetInt("deaths"), 2);

    prefs->SetInt("deaths", 2);  // same value: nothing to write
    EXPECT_FALSE(prefs->HasUnsavedChanges());

    prefs->SetInt("deaths", 3);
    // Destroying the store writes the pending 3 without a Flush() or Save().
    prefs.reset();
    EXPECT_EQ(Open()->GetInt("deaths"), 3);
}

TEST_F(PreferencesTest, SaveLeavesOnlyTheFileWithPrivateMode) {
    auto prefs = Open();
    prefs->SetString("language", "English");
    ASSERT_TRUE(prefs->Save());
    prefs->SetString("language", "Catalan");
    ASSERT_TRUE(prefs->Save());
    // The second save replaces an existing file, and no temporary file may remain beside it.
    EXPECT_EQ(FileNames(File().parent_path()), std::vector<std::string>{"prefs.json"});
    struct stat file {
    }, folder{};
    ASSERT_EQ(stat(File().c_str(), &file), 0);
    ASSERT_EQ(stat(File().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Opening the store removes what a save killed half way left, and keeps the values it saved.
TEST_F(PreferencesTest, OpeningRemovesTemporaryFilesOfKilledSaves) {
    {
        auto prefs = Open();
        prefs->SetString("language", "Catalan");
        ASSERT_TRUE(prefs->Save());
    }
    const auto old = File().parent_path() / "prefs.json.tmp-k1LL3d";
    const auto fresh = File().parent_path() / "prefs.json.tmp-n0w000";  // a live save's, maybe
    WriteAll(old, "{\"language\": ");
    WriteAll(fresh, "{\"language\": ");
    // Access and modification time both go back one hour. The two leftovers have the same content,
    // so only their age can decide that the old one is removed and the fresh one stays.
    timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    auto prefs = Open();
    EXPECT_EQ(FileNames(File().parent_path()),
              (std::vector<std::string>{"prefs.json", "prefs.json.tmp-n0w000"}));
    EXPECT_EQ(prefs->GetString("language"), "Catalan");
}

// A failed write must leave the previous file exactly as it was, leave no temporary file behind,
// keep the values in memory and succeed on the next attempt once the cause is gone.
void ExpectFailedWriteKeepsOldFile(DesktopPreferenceStore& prefs, WarningCapture& log,
                                   const std::function<void()>& breakIt,
                                   const std::function<void()>& repair) {
    prefs.SetString("language", "German");
    ASSERT_TRUE(prefs.Save());
    const std::string before = ReadAll(prefs.FilePath());

    // The new text is longer than the 1024-byte limit used by one caller, so the write can't fit
    // under it.
    prefs.SetString("language", std::string(4096, 'x'));
    breakIt();
    bool saved = prefs.Save();
    // Repairing comes before the checks, because a failed ASSERT leaves the function at once and
    // would otherwise leave the folder locked or the limit in force.
    repair();
    EXPECT_FALSE(saved);
    ASSERT_FALSE(log.Warnings().empty());
    EXPECT_NE(log.Warnings().back().find(prefs.FilePath().string()), std::string::npos) << log.All();
    EXPECT_EQ(ReadAll(prefs.FilePath()), before);
    EXPECT_EQ(FileNames(prefs.FilePath().parent_path()), std::vector<std::string>{"prefs.json"});
    EXPECT_EQ(prefs.GetString("language"), std::string(4096, 'x'));
    // The failed save keeps the change marked as unsaved, so the next Save() writes it without
    // another set.
    EXPECT_TRUE(prefs.HasUnsavedChanges());
    EXPECT_TRUE(prefs.Save());
}

TEST_F(PreferencesTest, FailedWriteToReadOnlyFolderKeepsOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions; the file-size case covers this";
    auto prefs = Open();
    const std::filesystem::path folder = File().parent_path();
    // Mode 0500 still lets the folder be listed and entered but allows no file to be created or
    // renamed in it.
    ExpectFailedWriteKeepsOldFile(
        *prefs, _log, [&] { chmod(folder.c_str(), 0500); }, [&] { chmod(folder.c_str(), 0700); });
}

TEST_F(PreferencesTest, FailedWriteWhenTheDiskRefusesDataKeepsOldFile) {
    // A file-size limit makes write() fail with EFBIG, also for root.
    auto prefs = Open();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Only when it is ignored does write() return an error
    // the store can handle.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ExpectFailedWriteKeepsOldFile(
        *prefs, _log,
        [&] {
            rlimit small = saved;
            // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user
            // may raise the soft one again afterwards.
            small.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        },
        [&] { setrlimit(RLIMIT_FSIZE, &saved); });
    signal(SIGXFSZ, oldHandler);
}

TEST_F(PreferencesTest, FailedAutoSaveIsNotRetriedEveryFrame) {
    auto prefs = Open();
    prefs->SetAutoSaveInterval(std::chrono::milliseconds(0));
    // This must come after Open(), since a folder found at opening is reported there and would add
    // to the warnings counted below.
    std::filesystem::create_directories(File());  // a folder where the file should be: rename fails
    prefs->SetInt("deaths", 1);
    // The first call fails and warns. The next two must not try again, or a store flushed in each
    // frame would fill the log.
    prefs->Flush();
    prefs->Flush();
    prefs->Flush();
    EXPECT_EQ(_log.Warnings().size(), 1u) << _log.All();
    prefs->SetInt("deaths", 2);  // a change tries again
    prefs->Flush();
    EXPECT_EQ(_log.Warnings().size(), 2u);
    std::filesystem::remove(File());
    prefs->Flush();  // still blocked until the next change or Save
    // An explicit Save() tries regardless of the earlier failure, and it writes the 2 that stayed
    // in memory.
    EXPECT_TRUE(prefs->Save());
    EXPECT_EQ(Open()->GetInt("deaths"), 2);
}

TEST_F(PreferencesTest, StoreTooLargeToWriteIsRefused) {
    auto prefs = Open();
    prefs->SetString("a", "small");
    ASSERT_TRUE(prefs->Save());
    // The text alone is as long as the largest file allowed, so the JSON around it takes the
    // result over the limit.
    prefs->SetString("big", std::string(DesktopPreferenceStore::kMaxFileSize, 'x'));
    EXPECT_FALSE(prefs->Save());
    EXPECT_NE(_log.All().find("larger than"), std::string::npos);
    EXPECT_FALSE(Open()->HasKey("big"));  // the old file is still there and readable
    EXPECT_EQ(Open()->GetString("a"), "small");
}

// One damaged file: a label for failure messages, the exact bytes to write, and a text the warning
// must contain.
struct CorruptCase {
    const char* name;
    std::string content;
    const char* reason;  // a piece of the warning
};

std::vector<CorruptCase> CorruptCases() {
    std::string garbage;
    // The factor 37 is odd, so the 512 steps pass through each byte value exactly twice, starting
    // 11, 48, 85. The bytes are the same in every run.
    for (int i = 0; i < 512; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
    // Several cases sit just past a limit: 2147483648 is one more than a 32-bit integer holds, and
    // 1e39 is above the largest float, about 3.4e38. The nested brackets would use up the stack of
    // a parser that calls itself for each level. The last case is valid JSON padded with spaces,
    // so only its size can be the reason.
    return {
        {"garbage bytes", garbage, "is not valid"},
        {"empty", "", "is not valid"},
        {"truncated", R"({"version": 1, "values": {"deaths": {"int": 4)", "parse error at line 1"},
        {"array at top", R"([1, 2, 3])", "top level"},
        {"no version", R"({"values": {}})", "version"},
        {"newer version", R"({"version": 2, "values": {}})", "version"},
        {"values not an object", R"({"version": 1, "values": [1]})", "values"},
        {"entry not an object", R"({"version": 1, "values": {"deaths": 4}})", "\"deaths\""},
        {"int holds text", R"({"version": 1, "values": {"deaths": {"int": "4"}}})", "\"deaths\""},
        {"int holds fraction", R"({"version": 1, "values": {"deaths": {"int": 4.5}}})", "32-bit"},
        {"int too large", R"({"version": 1, "values": {"deaths": {"int": 2147483648}}})", "32-bit"},
        {"float out of range", R"({"version": 1, "values": {"xp": {"float": 1e39}}})", "float range"},
        {"float holds text", R"({"version": 1, "values": {"xp": {"float": "many"}}})", "float range"},
        {"text holds number", R"({"version": 1, "values": {"language": {"text": 3}}})", "not a string"},
        {"two kinds", R"({"version": 1, "values": {"k": {"int": 1, "text": "a"}}})", "exactly one"},
        {"unknown kind", R"({"version": 1, "values": {"k": {"bool": true}}})", "unknown kind"},
        {"invalid UTF-8", "{\"version\": 1, \"values\": {\"k\": {\"text\": \"\xC3\"}}}", "is not valid"},
        {"deeply nested", std::string(200000, '[') + std::string(200000, ']'), "nested"},
        {"over the size limit",
         "{\"version\": 1, \"values\": {}}" + std::string(DesktopPreferenceStore::kMaxFileSize, ' '),
         "larger than"},
    };
}

TEST_F(PreferencesTest, CorruptFileIsReportedMovedAsideAndReplaced) {
    for (const CorruptCase& c : CorruptCases()) {
        SCOPED_TRACE(c.name);
        // A new folder and log for each case let the checks below expect exactly one file and one
        // warning.
        TempFolder folder;
        WarningCapture log;
        const std::filesystem::path file = folder.Path() / "prefs.json";
        WriteAll(file, c.content);

        auto prefs = std::make_unique<DesktopPreferenceStore>(file);
        EXPECT_FALSE(prefs->HasKey("deaths"));
        ASSERT_EQ(log.Warnings().size(), 1u) << log.All();
        const std::string warning = log.Warnings()[0];
        EXPECT_NE(warning.find(file.string()), std::string::npos) << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;

        std::vector<std::string> names = FileNames(folder.Path());
        ASSERT_EQ(names.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The rest of the name is left open.
        EXPECT_EQ(names[0].rfind("prefs.json.corrupt-", 0), 0u) << names[0];
        EXPECT_EQ(ReadAll(folder.Path() / names[0]), c.content);  // kept byte for byte for inspection
        EXPECT_NE(warning.find(names[0]), std::string::npos) << warning;

        prefs->SetInt("deaths", 1);
        ASSERT_TRUE(prefs->Save());
        // After the damaged file has been moved, the store works as a new one, and loading its
        // file adds no further warning.
        EXPECT_EQ(DesktopPreferenceStore(file).GetInt("deaths"), 1);
        EXPECT_EQ(log.Warnings().size(), 1u) << log.All();
    }
}

TEST_F(PreferencesTest, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
    std::filesystem::create_directories(File().parent_path());
    WriteAll(File(), "first");
    // The store is destroyed within this statement. It has no changes to write, so only the moved
    // file remains and the path is free for the second one.
    Open();
    WriteAll(File(), "second");
    Open();
    std::vector<std::string> names = FileNames(File().parent_path());
    ASSERT_EQ(names.size(), 2u);
    // The order of the names depends on their endings, so both orders are accepted. What matters
    // is that neither file has overwritten the other.
    std::string contents =
        ReadAll(File().parent_path() / names[0]) + ReadAll(File().parent_path() / names[1]);
    EXPECT_TRUE(contents == "firstsecond" || contents == "secondfirst") << contents;
}

TEST_F(PreferencesTest, UnreadablePathIsReportedAndDoesNotStopStartUp) {
    std::filesystem::create_directories(File());  // a folder where the file should be
    auto prefs = Open();
    EXPECT_NE(_log.All().find("not a regular file"), std::string::npos) << _log.All();
    prefs->SetInt("deaths", 1);
    // A folder that appears after opening makes writes fail, as in the auto-save test, but one
    // already there at opening must not block later saves.
    EXPECT_TRUE(prefs->Save());
}

TEST_F(PreferencesTest, HandWrittenFileIsAccepted) {
    std::filesystem::create_directories(File().parent_path());
    // Unknown members at the top level are ignored, and a float may be written without a fraction.
    // An unknown kind inside an entry is an error instead, as the table of damaged files shows.
    WriteAll(File(), R"({"version": 1, "note": "ignored", "values": {
        "deaths": {"int": -3}, "xp": {"float": 12}, "language": {"text": "Spanish"}}})");
    auto prefs = Open();
    EXPECT_EQ(prefs->GetInt("deaths"), -3);
    EXPECT_EQ(prefs->GetFloat("xp"), 12.0f);
    EXPECT_EQ(prefs->GetString("language"), "Spanish");
    EXPECT_EQ(_log.All(), "");
}

TEST_F(PreferencesTest, PlatformStoreIsWrittenAtShutdown) {
    // Platform takes ownership of the store, so the test reaches it only through Preferences()
    // from here on.
    Engine::Platform::InstallPreferences(std::make_unique<DesktopPreferenceStore>(File()));
    Engine::Platform::Preferences().SetString("language", "Catalan");
    Engine::Platform::Shutdown();
    EXPECT_EQ(Open()->GetString("language"), "Catalan");
    // Puts a store without a file in place, so later tests do not write to this test's temporary
    // path.
    Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
}

}  // namespace
