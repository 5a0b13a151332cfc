// The record and secure id files: layout, unreadable files, the atomic save under a real write
// failure, and the protection of the secure id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "PlayerTestSupport.h"
#include "player/FileManager.h"
#include "player/nrbf/PlayerDataFormat.h"

namespace {

using namespace Wispmarsh;
using PlayerTest::PlayerFixture;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;

// Yields an empty vector when the file cannot be opened, so callers that need content compare
// sizes or bytes.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's content. The temporary stream is closed at the end of its statement, so the
// bytes can be read back as soon as this returns.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PlayerFiles : public PlayerFixture {};

TEST_F(PlayerFiles, RecordFileIsTheShiftedStreamAndLoadsBack) {
    PlayerDataService::InitPlayerData();
    PlayerDataService::Data().Xp = 321;
    PlayerDataService::Data().Name = "Anna";
    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    const auto stored = FileBytes(DataFile("player.gd"));
    const auto stream = PlayerDataFormat::Encode(PlayerDataService::Data());
    ASSERT_EQ(stored.size(), stream.size());
    // The sum is cast back to a byte, so values past 255 wrap round, as they do in the stored
    // file.
    for (size_t i = 0; i < stored.size(); ++i) {
        ASSERT_EQ(stored[i], static_cast<uint8_t>(stream[i] + FileManager::byteOffset)) << i;
    }
    // A copy is needed here because ResetState drops the record that the loaded one is compared
    // with.
    const PlayerData saved = PlayerDataService::Data();
    PlayerDataService::ResetState();
    ASSERT_TRUE(PlayerDataService::LoadPlayerData());
    EXPECT_EQ(PlayerDataService::Data(), saved);
}

// Whatever is wrong with the file, Init must go on with a fresh record and log a warning that
// names the file.
TEST_F(PlayerFiles, UnreadableRecordFilesLeadToANewRecord) {
    PlayerData old;
    old.Xp = 5000;
    old.Accessories = {Vantorel::Wispmarsh::Common::Enums::AccessoryStatus::Checked};
    // These are the bytes a proper save of the old record would hold, so the shortened cases below
    // differ from a readable file by their missing end alone.
    const auto good = FileManager::Shift(PlayerDataFormat::Encode(old));
    // The fixed seed gives the same garbage in each run, which keeps a failure repeatable.
    std::mt19937 rng(3);
    std::vector<uint8_t> garbage(400);
    for (auto& b : garbage) b = static_cast<uint8_t>(rng());
    // The last case is one byte over maxFileSize, the smallest size that must be refused.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"garbage", garbage},
        {"without the byte offset", PlayerDataFormat::Encode(old)},
        {"too large", std::vector<uint8_t>(FileManager::maxFileSize + 1, 0)},
    };
    for (const auto& c : cases) {
        PlayerDataService::ResetState();
        WriteBytes(DataFile("player.gd"), c.bytes);
        PlayerDataService::Init();
        // The old record had 5000, so 0 shows that nothing of a partly readable file was taken
        // over.
        EXPECT_EQ(PlayerDataService::Data().Xp, 0) << c.name;
        EXPECT_EQ(PlayerDataService::Data().Accessories.size(), 1u) << c.name;
        EXPECT_TRUE(log.Has(Engine::LogType::Warning, "player.gd")) << c.name;
    }
}

// A save that fails halfway must report it, leave the earlier file byte for byte as it was, and
// keep the changed record in memory for another try.
TEST_F(PlayerFiles, FailedSaveLeavesTheOldFileWhole) {
    PlayerDataService::InitPlayerData();
    PlayerDataService::Data().Xp = 111;
    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    const auto before = FileBytes(DataFile("player.gd"));

    // A real write failure: the process may not write files beyond a few hundred bytes.
    PlayerDataService::Data().Xp = 222;
    // The long name makes the new record far larger than the limit set below (old size plus 100
    // bytes), so the write breaks off partway.
    PlayerDataService::Data().Name = std::string(4000, 'n');
    struct sigaction ignore {
    }, previous{};
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write call returns an error that the save can handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Starting from a copy of the old limits keeps the hard limit unchanged. Lowering that too
    // would stop an unprivileged process from raising the soft limit again.
    rlimit small = old;
    small.rlim_cur = before.size() + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = PlayerDataService::SavePlayerData();
    // Limit and signal handling apply to the whole process, so both are put back before the
    // expectations, which may write output themselves.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "Player data not saved"));
    EXPECT_EQ(FileBytes(DataFile("player.gd")), before);
    // The folder must hold player.gd and nothing else; a temporary file from the failed save would
    // make the count 2.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DataFile("player.gd").parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
    // The record in memory is kept and the next save writes it.
    EXPECT_EQ(PlayerDataService::Data().Xp, 222);
    // With the old limit back, the same record with its 4000 letter name can be written, which
    // shows that the failure left nothing blocking later saves.
    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    EXPECT_EQ(FileManager::ReadPlayerData(DataFile("player.gd")).Xp, 222);
}

// Follows one id from saving to loading and looks for it in the places it could leak: the stored
// bytes, the key file's permissions and the log.
TEST_F(PlayerFiles, SecureIdIsEncryptedWithAUserOnlyKeyAndNeverLogged) {
    const std::string id = "S3cure-Id-0123456789";
    PlayerDataService::InitPlayerData();
    auto* service = new PlayerDataService();
    // Logging is switched on before the id is saved or loaded, so the search at the end covers a
    // log that had the chance to contain it.
    service->writeLog = true;
    service->Awake();
    ASSERT_TRUE(PlayerDataService::SaveSecureId(id));

    const auto stored = FileBytes(DataFile("secureid.gd"));
    const std::string asText(stored.begin(), stored.end());
    // The shift alone would hide plain text from a simple search, so the id is looked for both in
    // the raw bytes and with the shift undone.
    const auto unshifted = FileManager::Unshift(stored);
    const std::string unshiftedText(unshifted.begin(), unshifted.end());
    EXPECT_EQ(asText.find("S3cure"), std::string::npos);
    EXPECT_EQ(unshiftedText.find("S3cure"), std::string::npos);
    // The unshifted content starts with a four-character marker, ahead of the encrypted part.
    EXPECT_TRUE(unshiftedText.starts_with("WMK1"));

    struct stat st {};
    ASSERT_EQ(stat((Root() / "config" / "secureid.key").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode; 0600 leaves read and write to the owner and
    // nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second id is refused; the first stays.
    EXPECT_FALSE(PlayerDataService::SaveSecureId("other"));
    EXPECT_TRUE(
        log.Has(Engine::LogType::Error, "Secure id is already available. Secure id save is prohibited!"));

    // Without the reset the id would still be in memory, and loading would not prove that the file
    // can be decrypted.
    PlayerDataService::ResetState();
    ASSERT_TRUE(PlayerDataService::LoadSecureId());
    EXPECT_EQ(PlayerDataService::SecureId(), id);
    EXPECT_TRUE(log.Has(Engine::LogType::Info, "Secure ID loaded: "));
    // The log does mention that an id was loaded, but the complete id must not appear in it.
    EXPECT_EQ(log.All().find(id), std::string::npos);
    service->OnDestroy();
    delete service;
}

// The stored id depends on both the key and the exact bytes: a missing key, a different key and a
// changed byte must each make loading fail.
TEST_F(PlayerFiles, SecureIdFileIsUselessWithoutItsKeyOrWhenAltered) {
    ASSERT_TRUE(PlayerDataService::SaveSecureId("abc"));
    const auto stored = FileBytes(DataFile("secureid.gd"));

    // Another device: same file, other key store.
    KeyStore::Install(std::make_unique<DesktopKeyStore>(Root() / "other-config"));
    // An id held in memory makes LoadSecureId succeed without the file, so it is dropped before
    // the attempts that are meant to fail.
    PlayerDataService::ResetState();
    EXPECT_FALSE(PlayerDataService::LoadSecureId());
    std::string error;
    // The first attempt found no key in the other store. This creates one under the same name, so
    // the next attempt runs with a key that exists but does not match.
    ASSERT_TRUE(KeyStore::Current().LoadOrCreate("secureid", error));
    PlayerDataService::ResetState();
    EXPECT_FALSE(PlayerDataService::LoadSecureId());

    // This device, one byte changed.
    KeyStore::Install(std::make_unique<DesktopKeyStore>(Root() / "config"));
    auto altered = stored;
    // Flips the lowest bit of the middle byte and leaves the length unchanged, so the refusal
    // cannot come from a size check.
    altered[altered.size() / 2] ^= 1;
    WriteBytes(DataFile("secureid.gd"), altered);
    PlayerDataService::ResetState();
    EXPECT_FALSE(PlayerDataService::LoadSecureId());
    // The untouched bytes with the first key load again, which shows that the failures above came
    // from the other key store and the changed byte.
    WriteBytes(DataFile("secureid.gd"), stored);
    EXPECT_TRUE(PlayerDataService::LoadSecureId());
    EXPECT_EQ(PlayerDataService::SecureId(), "abc");
}

TEST_F(PlayerFiles, SecureIdWriteFailureKeepsTheIdForThisRun) {
    std::ofstream(Root() / "blocker") << "x";
    // The data folder is placed below a regular file, so it cannot be created and the write fails,
    // whatever rights the test runs with.
    Engine::Platform::SetDataFolder(Root() / "blocker" / "data");
    EXPECT_FALSE(PlayerDataService::SaveSecureId("kept"));
    EXPECT_EQ(PlayerDataService::SecureId(), "kept");
    // No id file can exist under that path, so success here means the id kept in memory was used.
    EXPECT_TRUE(PlayerDataService::LoadSecureId());
}

TEST_F(PlayerFiles, WidenedKeyFilePermissionsAreNarrowedAgain) {
    ASSERT_TRUE(PlayerDataService::SaveSecureId("abc"));
    const auto key = Root() / "config" / "secureid.key";
    // 0644 lets group and others read the key. Loading must still work, but has to narrow the mode
    // to 0600 and log a warning.
    chmod(key.c_str(), 0644);
    // Forces the next load to go back to the files, where the widened mode is noticed.
    PlayerDataService::ResetState();
    EXPECT_TRUE(PlayerDataService::LoadSecureId());
    struct stat st {};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.Has(Engine::LogType::Warning, "readable by others"));
}

// A save killed between creating its temporary file and renaming it leaves the file behind;
// the next start removes those of the game's own files, older ones only, and nothing else.
TEST_F(PlayerFiles, StartRemovesWhatKilledSavesLeftAndNothingElse) {
    // A real record and id are stored first, so the checks at the end can show that the clean-up
    // left them usable.
    PlayerDataService::InitPlayerData();
    PlayerDataService::Data().Xp = 77;
    ASSERT_TRUE(PlayerDataService::SavePlayerData());
    ASSERT_TRUE(PlayerDataService::SaveSecureId("abc"));
    const auto savedGames = Root() / "saved";
    const struct {
        std::filesystem::path file;
        // Says whether the file's times are set back an hour; the fresh file keeps the current
        // time and must survive.
        bool old;
        bool removed;
    } cases[] = {
        {DataFile("player.gd.tmp-a1b2c3"), true, true},
        {DataFile("secureid.gd.tmp-Zz9Yy8"), true, true},
        {Root() / "config" / "secureid.key.tmp-k3y000", true, true},
        {savedGames / "wispmarsh.save.tmp-s4v3d0", true, true},
        {savedGames / "wispmarsh.description.tmp-d3scr0", true, true},
        {DataFile("player.gd.tmp-fresh1"), false, false},  // a save may be writing it now
        {DataFile("unrelated.dat.tmp-a1b2c3"), true, false},
        {DataFile("player.gd.old"), true, false},
    };
    for (const auto& c : cases) {
        WriteBytes(c.file, {1, 2, 3});
        if (c.old) {
            // The files were written a moment ago, so access and modification times are both set
            // back 3600 seconds to make them look like leftovers of an earlier run.
            timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, c.file.c_str(), times, 0), 0);
        }
    }

    PlayerDataService::ResetState();
    PlayerDataService::Init();
    // The cases cover the data, key and saved game folders, so a saved game is opened as well as
    // the player service started before the files are checked.
    DesktopGamesService games(savedGames);
    games.Authenticate([](bool, const std::string&) {});
    games.OpenSavedGame("wispmarsh", [](bool, const std::string&, SavedGameHandle) {});

    for (const auto& c : cases) {
        EXPECT_EQ(!std::filesystem::exists(c.file), c.removed) << c.file;
    }
    EXPECT_EQ(PlayerDataService::Data().Xp, 77);
    EXPECT_EQ(PlayerDataService::SecureId(), "abc");
    EXPECT_TRUE(log.Has(Engine::LogType::Info, "temporary files of interrupted saves"));
}

}  // namespace
