#include <gtest/gtest.h>

#include <functional>

#include "server/RecordRules.h"

namespace {

using namespace Wispmarsh::Server;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

PlayerData Base() {
    PlayerData p;
    p.Id = 7;
    p.Name = "Old";
    p.CountryCode = "DE";
    p.Accessories = {AccessoryStatus::Checked, AccessoryStatus::NotAvailable, AccessoryStatus::New};
    p.Spiders = 1;
    p.SelectedSpider = SpiderType::Friendly;
    return p;
}

TEST(RecordRules, EachInvalidFieldIsRejectedAloneAndTheRestTaken) {
    struct Case {
        const char* field;
        std::function<void(PlayerData&)> spoil;
        std::function<bool(const PlayerData&)> keptOld;
    };
    const PlayerData base = Base();
    const std::vector<Case> cases = {
        {"Xp", [](PlayerData& p) { p.Xp = -1; }, [&](const PlayerData& p) { return p.Xp == base.Xp; }},
        {"RecordDistance", [](PlayerData& p) { p.RecordDistance = -5; },
         [&](const PlayerData& p) { return p.RecordDistance == base.RecordDistance; }},
        {"AutoTarget", [](PlayerData& p) { p.AutoTarget = 11; },
         [](const PlayerData& p) { return p.AutoTarget == 0; }},
        {"MaximumEnergy", [](PlayerData& p) { p.MaximumEnergy = 255; },
         [](const PlayerData& p) { return p.MaximumEnergy == 0; }},
        {"Spiders", [](PlayerData& p) { p.Spiders = 64; },
         [](const PlayerData& p) { return p.Spiders == 1; }},
        {"Accessories", [](PlayerData& p) { p.Accessories.assign(65, AccessoryStatus::New); },
         [](const PlayerData& p) { return p.Accessories.size() == 3; }},
        {"Accessories", [](PlayerData& p) { p.Accessories.clear(); },
         [](const PlayerData& p) { return p.Accessories.size() == 3; }},
        {"SelectedAccessory", [](PlayerData& p) { p.SelectedAccessory = 1; },  // still locked
         [](const PlayerData& p) { return p.SelectedAccessory == 0; }},
        {"SelectedAccessory", [](PlayerData& p) { p.SelectedAccessory = 3; },  // no such entry
         [](const PlayerData& p) { return p.SelectedAccessory == 0; }},
        {"SelectedSpider", [](PlayerData& p) { p.SelectedSpider = SpiderType::King; },  // not unlocked
         [](const PlayerData& p) { return p.SelectedSpider == SpiderType::Friendly; }},
        {"Name", [](PlayerData& p) { p.Name = "abcdefghijklmnop"; },
         [](const PlayerData& p) { return p.Name == "Old"; }},
        {"Name", [](PlayerData& p) { p.Name = "bad\x01"; },
         [](const PlayerData& p) { return p.Name == "Old"; }},
        // Assigned from a temporary: GCC 12 at -O3 reports a false -Wrestrict on the short literal.
        {"Name", [](PlayerData& p) { p.Name = std::string("\xC3"); },
         [](const PlayerData& p) { return p.Name == "Old"; }},
        {"Name", [](PlayerData& p) { p.Name = "a\u202Eb"; },
         [](const PlayerData& p) { return p.Name == "Old"; }},
        {"CountryCode", [](PlayerData& p) { p.CountryCode = "XX"; },
         [](const PlayerData& p) { return p.CountryCode == "DE"; }},
        {"CountryCode", [](PlayerData& p) { p.CountryCode = "de"; },
         [](const PlayerData& p) { return p.CountryCode == "DE"; }},
        {"OwnAds", [](PlayerData& p) { p.OwnAds.assign(65, 1); },
         [](const PlayerData& p) { return p.OwnAds.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        PlayerData stored = Base();
        PlayerData sent = Base();
        sent.Id = 99;
        sent.LoginDays = 300;
        sent.Milestone = 4;
        sent.IntroPlayed = true;
        if (std::string(c.field) != "Xp") {
            sent.Xp = 50;
        }
        c.spoil(sent);
        const auto rejected = MergeClientRecord(stored, sent);
        ASSERT_EQ(rejected, std::vector<std::string>{c.field});
        EXPECT_TRUE(c.keptOld(stored));
        EXPECT_EQ(stored.Id, 7) << "the id is the server's";
        EXPECT_EQ(stored.LoginDays, 0) << "login figures are the server's";
        EXPECT_EQ(stored.Milestone, 4);
        EXPECT_TRUE(stored.IntroPlayed);
        if (std::string(c.field) != "Xp") {
            EXPECT_EQ(stored.Xp, 50);
        }
    }
}

TEST(RecordRules, AValidRecordIsTakenWhole) {
    PlayerData stored = Base();
    PlayerData sent = Base();
    sent.Name = "Zoë 😀";
    sent.CountryCode = "SE";
    sent.Spiders = 31;
    sent.SelectedSpider = SpiderType::Zombie;
    sent.SelectedAccessory = 2;
    sent.SwingPower = 10;
    EXPECT_TRUE(MergeClientRecord(stored, sent).empty());
    sent.Id = stored.Id;
    EXPECT_EQ(stored, sent);
    EXPECT_TRUE(IsValidPlayerName("123456789012345"));
    EXPECT_FALSE(IsValidPlayerName("1234567890123456"));
    EXPECT_TRUE(IsKnownCountry("ZW"));
    EXPECT_FALSE(IsKnownCountry("XX"));
}

// A game that has no name or location (yet, or on a new device) sends them empty: no change.
TEST(RecordRules, AnEmptyNameOrCountryKeepsTheStoredOne) {
    const struct {
        const char* name;
        const char* country;
        const char* storedName;
        const char* storedCountry;
    } cases[] = {
        {"", "", "Old", "DE"},
        {"", "SE", "Old", "SE"},
        {"New", "", "New", "DE"},
        {"New", "SE", "New", "SE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.country);
        PlayerData stored = Base();
        PlayerData sent = Base();
        sent.Name = c.name;
        sent.CountryCode = c.country;
        EXPECT_TRUE(MergeClientRecord(stored, sent).empty());
        EXPECT_EQ(stored.Name, c.storedName);
        EXPECT_EQ(stored.CountryCode, c.storedCountry);
    }
}

}  // namespace
