// What the game does with the server's replies once they are on the main thread: the player
// record's rules, the leaderboard position and the leaderboards. Real records through the real
// encoding, the real record service in a private folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "engine/platform/Platform.h"
#include "net/Vantorel.Serialization/SerializerException.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "online/LeaderboardStamps.h"
#include "online/ServerReplies.h"
#include "player/GamesService.h"
#include "player/KeyStore.h"
#include "player/PlayerDataService.h"
#include "shell/GameEvent.h"
#include "shell/GameService.h"
#include "shell/SceneService.h"
#include "tests/support/LogCatcher.h"

namespace {

using namespace Wispmarsh;
using Vantorel::Commands::CommandObjectReader;
using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::Serializer;
using Vantorel::Wispmarsh::Common::DTOs::Leaderboard;
using Vantorel::Wispmarsh::Common::DTOs::LeaderboardItem;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::Command;

// A message as it comes off the socket: the command byte, then its objects.
template <class... Objects>
CommandObjectReader Message(Command command, const Objects&... objects) {
    // The command byte must go in first, because the reader takes it off before the objects. The
    // fold then writes the objects in argument order. With no objects the message is the command
    // byte alone, which the last test uses as a reply cut short.
    Serializer writer;
    writer.Put(static_cast<uint8_t>(command));
    (writer.SerializeData(objects), ...);
    return CommandObjectReader(&Vantorel::Serialization::EnumInfoOf<Command>(), writer.CopyData());
}

// Gives a test a fresh player record in a private folder and counts the three events a reply can
// raise. The services behind it are static, so SetUp resets what an earlier test in the same
// process may have left, and TearDown takes out what SetUp installed.
class ReplyRules : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share this path, so they rely on TearDown removing the folder to start empty.
        home =
            std::filesystem::temp_directory_path() / ("wispmarsh-online-replies-" + std::to_string(getpid()));
        Engine::Platform::SetDataFolder(home / "data");
        Engine::Platform::SetConfigFolder(home / "config");
        Engine::Platform::InstallPreferences(std::make_unique<Engine::MemoryPreferenceStore>());
        KeyStore::Install(std::make_unique<DesktopKeyStore>(home / "keys"));
        GamesService::Install(std::make_unique<NullGamesService>());
        PlayerDataService::ResetState();
        SceneService::SetReady(false);
        LeaderboardStamps::Reset();
        // Clearing has to come before the subscriptions below, or it would drop the counters as
        // well.
        GameEvent::ClearAll();
        game.Awake();
        for (auto type : {GameEventType::PlayerDataLoaded, GameEventType::LeaderboardPositionLoaded,
                          GameEventType::LeaderboardsLoaded}) {
            // The callback holds a pointer to this fixture, so it must be gone from the static
            // event list before the fixture is destroyed.
            GameEvent::Subscribe(
                type, GameEventDelegate::FromCallable([this, type] { ++raised[int(type)]; }, "ReplyRules"));
        }
        // Runs last, once the folders and stores are in place. The counters are already listening
        // here, so tests that expect exactly one PlayerDataLoaded also rely on this call raising
        // none.
        PlayerDataService::InitPlayerData();
    }
    void TearDown() override {
        // Comes first, so that nothing in the rest of the teardown can reach the counters.
        GameEvent::ClearAll();
        game.OnDestroy();
        PlayerDataService::ResetState();
        SceneService::SetReady(false);
        KeyStore::Install(nullptr);
        GamesService::Install(nullptr);
        Engine::Platform::InstallPreferences(nullptr);
        Engine::Platform::SetDataFolder({});
        Engine::Platform::SetConfigFolder({});
        std::filesystem::remove_all(home);
    }
    int Raised(GameEventType type) const { return raised[int(type)]; }

    std::filesystem::path home;
    GameService game;
    int raised[kGameEventCount] = {};
    TestSupport::LogCatcher log;
};

// Id 41 and the name "Server" differ from what the local record holds, so a test can tell which of
// the two records was kept.
PlayerData ServerRecord(int32_t xp) {
    PlayerData record;
    record.Id = 41;
    record.Xp = xp;
    record.Name = "Server";
    record.CountryCode = "DE";
    record.Accessories = {AccessoryStatus::Checked};
    return record;
}

TEST_F(ReplyRules, CreateReplyStoresTheSecureIdThenReleasesTheLoadingScreen) {
    // Zero XP ties with the new local record, so the reply brings a secure id but no reason to
    // replace the record.
    auto reader =
        Message(Command::GetPlayerData, ServerRecord(0), std::string("0123456789abcdef0123456789abcdef"));
    ServerReplies::HandlePlayerData(reader, false);
    EXPECT_EQ(PlayerDataService::SecureId(), "0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "secureid.gd"));
    EXPECT_EQ(PlayerDataService::Data().Id, 0) << "equal XP: the new local record stays";
    EXPECT_TRUE(SceneService::Ready());
    EXPECT_EQ(Raised(GameEventType::PlayerDataLoaded), 1);
}

TEST_F(ReplyRules, ASecondSecureIdIsRefusedAndTheReplyChangesNothing) {
    ASSERT_TRUE(PlayerDataService::SaveSecureId("first-id-on-this-device"));
    // With 999 XP against 0 this record would win the comparison. That XP stays 0 shows the
    // refused id stops the reply before the records are compared.
    auto reader = Message(Command::GetPlayerData, ServerRecord(999), std::string("another-id"));
    ServerReplies::HandlePlayerData(reader, false);
    EXPECT_EQ(PlayerDataService::SecureId(), "first-id-on-this-device");
    EXPECT_EQ(PlayerDataService::Data().Xp, 0);
    EXPECT_FALSE(SceneService::Ready());
    EXPECT_EQ(Raised(GameEventType::PlayerDataLoaded), 0);
}

TEST_F(ReplyRules, LoginReplyWithoutSecureIdReplacesOnlyOnMoreXp) {
    PlayerDataService::Data().Xp = 100;
    PlayerDataService::Data().Name = "Local";
    struct Case {
        int32_t serverXp;
        const char* name;
    };
    // The order matters: 100 (a tie) and 99 leave the local record at 100 XP for the next case,
    // while 101 replaces it and so has to come last.
    for (const Case c : {Case{100, "Local"}, Case{99, "Local"}, Case{101, "Server"}}) {
        auto reader = Message(Command::GetPlayerData, ServerRecord(c.serverXp));
        ServerReplies::HandlePlayerData(reader, false);
        EXPECT_EQ(PlayerDataService::Data().Name, c.name) << "server XP " << c.serverXp;
    }
    EXPECT_EQ(PlayerDataService::Data().Id, 41);
    // Three replies, three events: the event is raised even when the local record is kept.
    EXPECT_EQ(Raised(GameEventType::PlayerDataLoaded), 3);
    EXPECT_TRUE(PlayerDataService::SecureId().empty());
}

TEST_F(ReplyRules, UnreadableRecordRaisesNothingAndChangesNothing) {
    Serializer writer;
    writer.Put(static_cast<uint8_t>(Command::GetPlayerData));
    writer.Put(int32_t{5});  // a record cut off after its first bytes
    CommandObjectReader reader(&Vantorel::Serialization::EnumInfoOf<Command>(), writer.CopyData());
    // A value other than the default, so that a record reset by the failed read would show up as
    // well as one overwritten by it.
    PlayerDataService::Data().Xp = 7;
    // The handler logs the failure and still lets the exception through to its caller.
    EXPECT_THROW(ServerReplies::HandlePlayerData(reader, true), Vantorel::Serialization::SerializerException);
    EXPECT_TRUE(log.Contains("Player data could not be deserialized"));
    EXPECT_EQ(PlayerDataService::Data().Xp, 7);
    EXPECT_FALSE(SceneService::Ready());
    EXPECT_EQ(Raised(GameEventType::PlayerDataLoaded), 0);
}

TEST_F(ReplyRules, ReceivedRecordIsKeptWithinWhatTheGameCanIndex) {
    PlayerData record = ServerRecord(10);
    // Two entries where the game has four accessories, and the second holds a status the enum does
    // not know. The unknown status becomes NotAvailable, the list is padded to four with the same
    // status, and entry 0 ends up Checked.
    record.Accessories = {AccessoryStatus::NotAvailable, static_cast<AccessoryStatus>(7)};
    // Index 9 lies outside the four entries, so the selection falls back to 0. SwingPower 200
    // comes back as 10, while AutoTarget at exactly 10 is left alone, so 10 itself is still in
    // range.
    record.SelectedAccessory = 9;
    record.SwingPower = 200;
    record.AutoTarget = 10;
    ServerReplies::MendReceivedRecord(record, 4);
    EXPECT_EQ(record.Accessories,
              (std::vector<AccessoryStatus>{AccessoryStatus::Checked, AccessoryStatus::NotAvailable,
                                            AccessoryStatus::NotAvailable, AccessoryStatus::NotAvailable}));
    EXPECT_EQ(record.SelectedAccessory, 0);
    EXPECT_EQ(record.SwingPower, 10);
    EXPECT_EQ(record.AutoTarget, 10);

    PlayerData longer = ServerRecord(10);
    // Six entries against a count of four: the list is padded when short but not cut when long.
    // Selection 2 is within range and stays.
    longer.Accessories.assign(6, AccessoryStatus::New);
    longer.SelectedAccessory = 2;
    ServerReplies::MendReceivedRecord(longer, 4);
    EXPECT_EQ(longer.Accessories.size(), 6u) << "statuses a newer game knows are kept for the server";
    EXPECT_EQ(longer.SelectedAccessory, 2);
}

TEST_F(ReplyRules, PositionAndLeaderboardsFillTheModelsAndStamps) {
    auto position = Message(Command::GetLeaderboardPosition, int32_t{17});
    // Taken before the reply is handled. The stamp is compared with >= because both readings can
    // fall on the same clock tick.
    const DateTime before = DateTime::UtcNow();
    ServerReplies::HandleLeaderboardPosition(position);
    EXPECT_EQ(GameService::GameDataModel()->leaderboardPosition, 17);
    EXPECT_GE(LeaderboardStamps::LeaderboardPositionUpdateTime(), before);
    EXPECT_EQ(Raised(GameEventType::LeaderboardPositionLoaded), 1);

    // The board for "XX" goes to the world model, and boards for other codes go to the country
    // model. With DE before FR in the list, FR overwrites DE.
    Leaderboard world("XX");
    world.Position = 3;
    world.Items = {LeaderboardItem{}, LeaderboardItem{}};
    Leaderboard de("DE"), fr("FR");
    fr.Position = 9;
    auto boards = Message(Command::GetLeaderboards, std::vector<Leaderboard>{world, de, fr});
    ServerReplies::HandleLeaderboards(boards);
    ASSERT_TRUE(GameService::WorldLeaderboard()->leaderboard);
    EXPECT_EQ(*GameService::WorldLeaderboard()->leaderboard, world);
    ASSERT_TRUE(GameService::CountryLeaderboard()->leaderboard);
    EXPECT_EQ(GameService::CountryLeaderboard()->leaderboard->Country, "FR") << "a later country board wins";
    EXPECT_GE(LeaderboardStamps::LeaderboardsUpdateTime(), before);
    EXPECT_EQ(Raised(GameEventType::LeaderboardsLoaded), 1);

    // No position follows the command byte, so reading it throws. The counter still stands at 1
    // from the first reply, which shows that the event is not raised when the read fails.
    auto cut = Message(Command::GetLeaderboardPosition);
    EXPECT_ANY_THROW(ServerReplies::HandleLeaderboardPosition(cut));
    EXPECT_EQ(Raised(GameEventType::LeaderboardPositionLoaded), 1);
}

}  // namespace
