// Progression rules of the player record service, the start-up paths, the legacy import and the
// id text form, each as a table of cases.
#include <gtest/gtest.h>

#include "PlayerTestSupport.h"
#include "player/FileManager.h"
#include "player/HexaConverter.h"
#include "player/LegacyImport.h"

namespace {

using namespace Wispmarsh;
using PlayerTest::PlayerFixture;
using Vantorel::Serialization::DateTime;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;
using P = PlayerDataService;

// Adds an accessory table of three entries to the common fixture: index 1 gives bonuses, 0 and 2
// give none.
class PlayerRules : public PlayerFixture {
protected:
    void SetUp() override {
        // The base set-up goes first because the lines below already use its links.
        PlayerFixture::SetUp();
        none.attributeBonus = {0, 0, 0, 0, 0};
        // The order is maximum energy, swing power, fly energy boost, restoration rate, auto
        // target. Five different values make a mixed-up index show in the upgrade test.
        boots.attributeBonus = {1, 2, 3, 4, 5};
        // The table holds pointers to the fixture's own members, so they stay valid for the length
        // of a test and no longer.
        links->accessories.accessoryTable = [this] {
            return std::vector<const AccessorieMasterData*>{&none, &boots, &none};
        };
        // Runs after the table is linked, so the new record is made with the three accessories in
        // place.
        P::InitPlayerData();
    }
    AccessorieMasterData none, boots;
};

// The level is the number of thresholds reached, and each level after the first grants two points:
// 250 Xp reaches 0, 100 and 250, so level 3 with 4 points.
TEST_F(PlayerRules, LevelAndPointsFromXp) {
    // Thresholds 0, 100, 250, 450, 700.
    const struct {
        int32_t xp;
        int level;
        bool maximum;
        int pointsLeft;
    } cases[] = {
        {0, 1, false, 0},   {99, 1, false, 0},  {100, 2, false, 2}, {249, 2, false, 2},
        {250, 3, false, 4}, {699, 4, false, 6}, {700, 5, true, 8},  {100000, 5, true, 8},
    };
    for (const auto& c : cases) {
        P::Data().Xp = c.xp;
        EXPECT_EQ(P::GetCurrentLevel(), c.level) << c.xp;
        EXPECT_EQ(P::MaximumLevelReached(), c.maximum) << c.xp;
        EXPECT_EQ(P::UpgradePointsLeft(), c.pointsLeft) << c.xp;
    }
    // More spent than the level allows (a server record): negative, and increases refuse.
    P::Data().Xp = 0;
    P::Data().SwingPower = 3;
    EXPECT_EQ(P::PointsSpent(), 3);
    // Level 1 grants no points, so three spent leave 0 - 3 = -3; the result is not raised to 0.
    EXPECT_EQ(P::UpgradePointsLeft(), -3);
    P::IncreaseAutoTargetLevel();
    EXPECT_EQ(P::Data().AutoTarget, 0);
}

TEST_F(PlayerRules, UpgradeElementsStopAtTenAndRefund) {
    // One row per upgrade element, so the same steps run on all five and a function wired to the
    // wrong field shows up under its name.
    struct Element {
        const char* name;
        void (*increase)();
        void (*decrease)();
        int32_t (*get)();
        // Points at the record's field, which lets the test set and read the stored level without
        // the functions under test.
        uint8_t PlayerDataService::PlayerData::*level;
        int bonus;  // of the "boots" accessory
    };
    const Element elements[] = {
        {"MaximumEnergy", P::IncreaseMaximumEnergyLevel, P::DecreaseMaximumEnergyLevel,
         P::GetMaximumEnergyLevel, &P::PlayerData::MaximumEnergy, 1},
        {"SwingPower", P::IncreaseSwingPowerLevel, P::DecreaseSwingPowerLevel, P::GetSwingPowerLevel,
         &P::PlayerData::SwingPower, 2},
        {"FlyEnergyBoost", P::IncreaseFlyEnergyBoostLevel, P::DecreaseFlyEnergyBoostLevel,
         P::GetFlyEnergyBoostLevel, &P::PlayerData::FlyEnergyBoost, 3},
        {"RestorationRate", P::IncreaseRestorationRate, P::DecreaseRestorationRate,
         P::GetRestorationRateLevel, &P::PlayerData::RestorationRate, 4},
        {"AutoTarget", P::IncreaseAutoTargetLevel, P::DecreaseAutoTargetLevel, P::GetAutoTargetLevel,
         &P::PlayerData::AutoTarget, 5},
    };
    for (const Element& e : elements) {
        // Starts with no points spent in other elements, since all five draw on the same budget.
        P::ResetUpgradeElementLevels();
        // Accessory 0 has no bonus, so the getter equals the stored level until accessory 1 is
        // chosen further down.
        P::Data().SelectedAccessory = 0;
        // Level 6 of these thresholds grants 10 points: 9 in this element leaves exactly one.
        GameService::LevelXp()->values = {0, 10, 20, 30, 40, 50};
        // 50 Xp reaches all six thresholds, which grants 2 * 5 = 10 points.
        P::Data().Xp = 50;
        P::Data().*e.level = 9;
        ASSERT_EQ(P::UpgradePointsLeft(), 1) << e.name;
        e.increase();
        EXPECT_EQ(P::Data().*e.level, 10) << e.name;
        // The first increase spent the last point, so this one must be refused for lack of points,
        // not because of the cap.
        e.increase();
        EXPECT_EQ(P::Data().*e.level, 10) << e.name << ": no point left";
        P::Data().Xp = 1000000;
        // The list is filled up to 40 thresholds, all reached, which grants 78 points. With points
        // to spare, the cap alone can refuse the next increase.
        GameService::LevelXp()->values.resize(40, 50);  // many points left
        e.increase();
        EXPECT_EQ(P::Data().*e.level, 10) << e.name << ": capped at 10";
        EXPECT_EQ(e.get(), 10) << e.name;
        P::Data().SelectedAccessory = 1;
        // The cap holds for the stored level, not for the sum: swing power 10 with the boots gives
        // 12.
        EXPECT_EQ(e.get(), 10 + e.bonus) << e.name << ": accessory bonus";
        e.decrease();
        EXPECT_EQ(P::Data().*e.level, 9) << e.name;
        // The level is an unsigned byte, so a decrease below 0 would wrap to 255 if it were not
        // refused.
        P::Data().*e.level = 0;
        e.decrease();
        EXPECT_EQ(P::Data().*e.level, 0) << e.name << ": no level below 0";
        // Puts the usual thresholds back; the reset check after the loop counts on 700 Xp being
        // level 5.
        GameService::LevelXp()->values = {0, 100, 250, 450, 700};
    }
    // Reset gives every point of the level back.
    P::Data().Xp = 700;
    // 4 + 4 uses up the 8 points of level 5, so the reset has to bring back all 8.
    P::Data().MaximumEnergy = 4;
    P::Data().AutoTarget = 4;
    EXPECT_EQ(P::UpgradePointsLeft(), 0);
    P::ResetUpgradeElementLevels();
    EXPECT_EQ(P::UpgradePointsLeft(), 8);
}

TEST_F(PlayerRules, SwingPowerTenWithBonusTwoIsTwelve) {
    P::Data().SwingPower = 10;
    // Index 1 is the boots, whose swing power bonus is 2.
    P::Data().SelectedAccessory = 1;
    EXPECT_EQ(P::GetSwingPowerLevel(), 12);
    EXPECT_EQ(P::GetBaseSwingPower(), -30.0f);
}

// Fractions of a second are cut off, not rounded, and seconds are padded to two digits while
// minutes are not: 125.7 becomes 125, which is 2 minutes and 5 seconds.
TEST_F(PlayerRules, RemainingTimeFormatting) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{65, "1 : 05"},    {9, "0 : 09"},    {10, "0 : 10"},
                 {125.7, "2 : 05"}, {600, "10 : 00"}, {59.99, "0 : 59"}};
    for (const auto& c : cases) {
        EXPECT_EQ(P::FormatRemainingTime(c.seconds), c.text) << c.seconds;
    }
}

// The timer is the moment, in game real time, from which the video may be offered. Time passed
// since the last login counts towards the 300 s cooldown.
TEST_F(PlayerRules, StartUpCooldownFromLastLogin) {
    // Ten minutes ago with a 300 s cooldown: the video is offerable at once.
    PlayerDataService::PlayerData record;
    record.Accessories = {AccessoryStatus::Checked, AccessoryStatus::NotAvailable,
                          AccessoryStatus::NotAvailable};
    record.LastLoginDate = DateTime::UtcNow().AddSeconds(-600);
    // Written straight to the file, as if an earlier run had saved it, so that Init after the
    // reset has to load it.
    FileManager::SaveObjectToFile(record, "player.gd");
    P::ResetState();
    P::Init();
    // 300 s of cooldown minus 600 s away gives -300; the tolerance of 2 covers the time the test
    // itself takes.
    EXPECT_NEAR(P::RewardVideoTimer(), -300, 2);
    EXPECT_TRUE(P::IsRewardVideoToDisplay());
    // The moment has already passed, yet the remaining time stops at 0 instead of turning
    // negative.
    EXPECT_EQ(P::GetRemainingTimeToRewardVideo(), 0.0f);

    // A login date in the future (clock changed): a full cooldown from now.
    record.LastLoginDate = DateTime::UtcNow().AddSeconds(3600);
    FileManager::SaveObjectToFile(record, "player.gd");
    P::ResetState();
    P::Init();
    // Counted plainly, a login 3600 s ahead would mean a wait of 300 + 3600 = 3900 s. The wait is
    // held to one full cooldown.
    EXPECT_NEAR(P::RewardVideoTimer(), Engine::Time::RealTime() + 300, 0.01);
    EXPECT_FALSE(P::IsRewardVideoToDisplay());
    EXPECT_NEAR(P::GetRemainingTimeToRewardVideo(), 300, 0.01);
    EXPECT_EQ(P::GetFormattedRemainingTimeToRewardVideo(), "5 : 00");

    P::ResetRewardVideoTimer();
    EXPECT_NEAR(P::GetRemainingTimeToRewardVideo(), 300, 0.01);
}

TEST_F(PlayerRules, NewRecordDefaults) {
    // Drops the record made in SetUp, so the checks see one created from nothing.
    P::ResetState();
    P::InitPlayerData();
    const auto& p = P::Data();
    // The new record has one status per table entry, with the first accessory owned from the
    // start.
    EXPECT_EQ(p.Accessories,
              (std::vector<AccessoryStatus>{AccessoryStatus::Checked, AccessoryStatus::NotAvailable,
                                            AccessoryStatus::NotAvailable}));
    EXPECT_EQ(p.SelectedSpider, SpiderType::Vanilla);
    EXPECT_TRUE(p.OwnAds.empty());
    EXPECT_NEAR(DateTime::UtcNow().SecondsSince(p.LastLoginDate), 0, 2);
    EXPECT_EQ(P::GetCurrentLevel(), 1);
    EXPECT_EQ(P::UpgradePointsLeft(), 0);
}

TEST_F(PlayerRules, StartUpWithAndWithoutSecureId) {
    Engine::Platform::Preferences().SetInt("deaths", 7);
    // A leftover value from an earlier round, there to show that Init sets it back to 0, while
    // deaths is read from the preferences.
    GameService::GameDataModel()->roundsPlayed = 4;
    int cloudLogins = 0;
    links->cloud.login = [&] { ++cloudLogins; };
    // Without a secure id, start-up signs in to the games service and neither connects to the
    // server nor makes the scene service ready.
    P::Init();
    EXPECT_EQ(GameService::GameDataModel()->roundsPlayed, 0);
    EXPECT_EQ(GameService::GameDataModel()->deaths, 7);
    EXPECT_EQ(cloudLogins, 1);
    EXPECT_TRUE(connects.empty());
    EXPECT_FALSE(SceneService::Ready());

    ASSERT_TRUE(P::SaveSecureId("id-1"));
    // Clears the id from memory, so the second start has to find it in the file like a new run of
    // the game.
    P::ResetState();
    P::Init();
    EXPECT_EQ(cloudLogins, 1) << "a device with a secure id never signs in to the games service";
    EXPECT_EQ(connects, std::vector<std::string>{"PlayerDataService Init"});
    EXPECT_TRUE(SceneService::Ready());
}

TEST_F(PlayerRules, SecureCallStartedAsksForTheRecord) {
    std::vector<std::string> requests;
    // The linked calls record their name and id in one list, so kind, order and number of requests
    // are checked together.
    links->server.sendCreatePlayer = [&] { requests.push_back("create"); };
    links->server.sendGetPlayerData = [&](const std::string& id) { requests.push_back("get " + id); };
    PlayerDataService service;
    // Awake subscribes the service to the event and OnDestroy ends that, so the third raise below
    // adds no request.
    service.Awake();
    GameEvent::RaiseByType(GameEventType::SecureCallStarted);
    // With an id known, the same event asks for the existing record instead of creating a player.
    ASSERT_TRUE(P::SaveSecureId("id-9"));
    GameEvent::RaiseByType(GameEventType::SecureCallStarted);
    service.OnDestroy();
    GameEvent::RaiseByType(GameEventType::SecureCallStarted);
    EXPECT_EQ(requests, (std::vector<std::string>{"create", "get id-9"}));
    // Without the service object, start-up binds it (once, however often it runs).
    P::Init();
    P::Init();
    GameEvent::RaiseByType(GameEventType::SecureCallStarted);
    // A single new entry after two Init calls; a second binding would have added the request
    // twice.
    EXPECT_EQ(requests, (std::vector<std::string>{"create", "get id-9", "get id-9"}));
    // Removes the binding made by Init, so no later event reaches the lambdas that refer to this
    // test's local list.
    GameEvent::ClearAll();

    SpiderType given = SpiderType::Vanilla;
    links->spiders.setSelectedSpider = [&](SpiderType t) { given = t; };
    P::Data().SelectedSpider = SpiderType::Zombie;
    P::InitDataForInGameScene();
    EXPECT_EQ(given, SpiderType::Zombie);
}

TEST_F(PlayerRules, LoadedRecordNeverSelectsAnAccessoryOutsideTheTable) {
    PlayerDataService::PlayerData record;
    record.Accessories = {AccessoryStatus::Checked};
    // Outside both the record's single accessory and the table's indexes 0 to 2. Loading must
    // change it to 0, because the level getters look up the selected accessory's bonus.
    record.SelectedAccessory = 9;
    FileManager::SaveObjectToFile(record, "player.gd");
    ASSERT_TRUE(P::LoadPlayerData());
    EXPECT_EQ(P::Data().SelectedAccessory, 0);
    EXPECT_EQ(P::GetSwingPowerLevel(), 0);
}

// --- legacy import ---

struct LegacyCase {
    const char* name;
    // The value's type is part of the case: the earlier keys hold floats, integers or text,
    // depending on the key.
    std::vector<std::pair<std::string, Engine::PreferenceValue>> keys;
    std::function<void(const PlayerDataService::PlayerData&)> check;
};

TEST_F(PlayerRules, LegacyImport) {
    using R = const PlayerDataService::PlayerData&;
    // In the spider text the first character is the lowest bit, so 1010 is 1 + 4 = 5 and 01 is 2.
    // Milestones count up to the first one not reached, so 1,1,0,1 gives 2, not 3.
    const LegacyCase cases[] = {
        {"distance below 8000",
         {{"recordDistance", 7999.9f}},
         [](R p) { EXPECT_EQ(p.RecordDistance, 7999); }},
        {"distance 8000 not imported",
         {{"recordDistance", 8000.0f}},
         [](R p) { EXPECT_EQ(p.RecordDistance, 0); }},
        {"spiders 1010", {{"activeSpiders", std::string("1010")}}, [](R p) { EXPECT_EQ(p.Spiders, 5); }},
        {"spiders short text", {{"activeSpiders", std::string("01")}}, [](R p) { EXPECT_EQ(p.Spiders, 2); }},
        {"spiders default", {}, [](R p) { EXPECT_EQ(p.Spiders, 0); }},
        {"selected spider 4",
         {{"selectedSpider", 4}},
         [](R p) { EXPECT_EQ(p.SelectedSpider, SpiderType::King); }},
        {"selected spider 7",
         {{"selectedSpider", 7}},
         [](R p) { EXPECT_EQ(p.SelectedSpider, SpiderType::Vanilla); }},
        {"milestones 1,1,0,1",
         {{"milestones0", 1.0f}, {"milestones1", 1.0f}, {"milestones2", 0.0f}, {"milestones3", 1.0f}},
         [](R p) { EXPECT_EQ(p.Milestone, 2); }},
        {"xp truncated", {{"playerXP", 1234.9f}}, [](R p) { EXPECT_EQ(p.Xp, 1234); }},
        {"levels, flags",
         {{"autoTarget", 3},
          {"swingPower", 10},
          {"maximumEnergy", 1},
          {"restorationRate", 2},
          {"flyEnergyBoost", 4},
          {"tutorialPlayed", 1},
          {"introPlayed", 2},
          {"spiderMenuChecked", 1}},
         [](R p) {
             // The levels all differ, so keys swapped between fields would show. A flag counts as
             // set when it is 1; introPlayed holds 2 and stays false.
             EXPECT_EQ(p.AutoTarget, 3);
             EXPECT_EQ(p.SwingPower, 10);
             EXPECT_EQ(p.MaximumEnergy, 1);
             EXPECT_EQ(p.RestorationRate, 2);
             EXPECT_EQ(p.FlyEnergyBoost, 4);
             EXPECT_TRUE(p.TutorialCompleted);
             EXPECT_FALSE(p.IntroPlayed);
             EXPECT_TRUE(p.SpiderMenuChecked);
         }},
        {"level out of range kept within 0..10",
         {{"swingPower", 300}, {"autoTarget", -1}},
         [](R p) {
             // The limits must be applied before the value is narrowed to a byte: a plain cast
             // would turn 300 into 44 and -1 into 255.
             EXPECT_EQ(p.SwingPower, 10);
             EXPECT_EQ(p.AutoTarget, 0);
         }},
        {"accessories: new wins over available",
         {{"avaliableAccessories1", 1},
          {"avaliableAccessories2", 1},
          {"newAccessories2", 1},
          {"newAccessories0", 1},
          {"avaliableAccessories3", 1}},
         [](R p) {
             // Entry 0 stays Checked despite its new key, entry 1 is available, entry 2 has both
             // keys and becomes New, and key 3 lies beyond the three accessories and is ignored.
             EXPECT_EQ(p.Accessories,
                       (std::vector<AccessoryStatus>{AccessoryStatus::Checked, AccessoryStatus::Checked,
                                                     AccessoryStatus::New}));
         }},
        {"selected accessory", {{"selectedAccessory", 2}}, [](R p) { EXPECT_EQ(p.SelectedAccessory, 2); }},
        {"selected accessory outside the table",
         {{"selectedAccessory", 3}},
         [](R p) { EXPECT_EQ(p.SelectedAccessory, 0); }},
        {"last played ticks",
         {{"lastPlayed", std::string("638000000000000000")}},
         [](R p) { EXPECT_EQ(p.LastLoginDate.Ticks, 638000000000000000); }},
        {"last played not a number",
         {{"lastPlayed", std::string("12ab")}},
         [](R p) { EXPECT_NEAR(DateTime::UtcNow().SecondsSince(p.LastLoginDate), 0, 5); }},
        {"last played out of range",
         {{"lastPlayed", std::string("-5")}},
         [](R p) { EXPECT_NEAR(DateTime::UtcNow().SecondsSince(p.LastLoginDate), 0, 5); }},
    };
    for (const LegacyCase& c : cases) {
        // Adds the case name to failures reported from inside the check functions, which do not
        // know it.
        SCOPED_TRACE(c.name);
        // A new store per case keeps the keys of one case from reaching the next.
        Engine::MemoryPreferenceStore prefs;
        for (const auto& [key, value] : c.keys) prefs.Assign(key, value);
        P::ResetState();
        P::InitPlayerData();
        // 3 is the number of entries in the fixture's accessory table; it bounds both the
        // accessory keys read and the selected index.
        LegacyImport::Apply(P::Data(), prefs, 3, GameService::Milestones()->values.size());
        c.check(P::Data());
    }
}

TEST_F(PlayerRules, LegacyImportRunsOnlyForANewRecordWithTheFlag) {
    auto& prefs = Engine::Platform::Preferences();
    // A value is there to import, but the flag is missing, so the first start must leave it alone.
    prefs.SetFloat("playerXP", 300.0f);
    P::Init();
    EXPECT_EQ(P::Data().Xp, 0) << "no playerDataSaved flag";

    prefs.SetInt("playerDataSaved", 1);
    // The first start wrote no record file, so this one still counts as new and the import can
    // run.
    P::ResetState();
    P::Init();
    EXPECT_EQ(P::Data().Xp, 300);
    EXPECT_FALSE(std::filesystem::exists(DataFile("player.gd"))) << "written only by the next save";

    // With a readable record file the earlier keys are ignored.
    P::Data().Xp = 42;
    // The preferences still hold 300 and the flag, so finding 42 after the restart shows that the
    // record file takes precedence.
    ASSERT_TRUE(P::SavePlayerData());
    P::ResetState();
    P::Init();
    EXPECT_EQ(P::Data().Xp, 42);
}

// The digits are written lowest first: 26 is 1A in hexadecimal and becomes A1, and 4096 is 1000
// and becomes 0001.
TEST(HexaConverter, IdTextBothWays) {
    const struct {
        int32_t id;
        const char* text;
    } cases[] = {{255, "#FF"}, {26, "#A1"}, {4096, "#0001"},
                 {0, "#0"},    {16, "#01"}, {0x7FFFFFFF, "#FFFFFFF7"}};
    for (const auto& c : cases) {
        EXPECT_EQ(HexaConverter::ToHexa(c.id), c.text) << c.id;
        // ToInt expects the digits alone, so the leading # is cut off first.
        EXPECT_EQ(HexaConverter::ToInt(std::string_view(c.text).substr(1)), c.id) << c.text;
    }
    // A negative id is written as its unsigned 32-bit pattern, which for -1 is eight F digits.
    EXPECT_EQ(HexaConverter::ToHexa(-1), "#FFFFFFFF");
    // An unknown character counts as -1 in its place and is not refused: 1 + (-1 * 16) = -15.
    EXPECT_EQ(HexaConverter::ToInt("1G"), 1 - 16);  // outside the alphabet: -1
}

}  // namespace
