// The JSON form of the record used by the save tool.
#include <gtest/gtest.h>

#include "player/nrbf/PlayerDataJson.h"

namespace {

using namespace Wispmarsh;
using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::DateTimeKind;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

// A record goes to JSON, through text and back, and must come out equal; negative, zero and 255
// values cover the signed and byte ranges.
TEST(PlayerDataJson, RoundTripsEveryField) {
    PlayerData p;
    p.Id = -7;
    // Two UTF-8 bytes form the second letter, so non-ASCII names are covered too.
    p.Name = "Z\xC3\xBC";
    // A tick is 100 ns, so 1234567 ticks are 0.1234567 s and fill all seven fraction digits of the
    // expected text.
    p.CreationDate = DateTime(DateTime(2021, 3, 4, 5, 6, 7).Ticks + 1234567);
    p.LastLoginDate = DateTime(2026, 12, 22, 21, 0, 0, 0, DateTimeKind::Utc);
    p.LoginDays = -3;
    p.Xp = 99;
    p.AutoTarget = 10;
    p.Spiders = 31;
    p.Accessories = {AccessoryStatus::Checked, AccessoryStatus::New, AccessoryStatus::NotAvailable};
    p.OwnAds = {0, 255};
    p.VideoWatched = true;
    p.SelectedSpider = SpiderType::Zombie;
    p.SelectedAccessory = 2;
    const auto json = PlayerDataJson::ToJson(p);
    EXPECT_EQ(json["LastLoginDate"], "2026-12-22T21:00:00.0000000Z");
    EXPECT_EQ(json["CreationDate"], "2021-03-04T05:06:07.1234567");
    EXPECT_EQ(json["CountryCode"], nullptr);
    // Going through dump and parse tests the written text, not just the JSON object in memory.
    const PlayerData back = PlayerDataJson::FromJson(nlohmann::json::parse(json.dump()));
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.LastLoginDate.Kind, DateTimeKind::Utc);
}

TEST(PlayerDataJson, RefusesWhatTheRecordCannotHold) {
    // The numbers lie just outside or well outside their fields: 256 is one more than a byte
    // holds, and 3000000000 exceeds the int32 maximum of 2147483647.
    const char* bad[] = {
        R"([1])",
        R"({"Xp": "12"})",
        R"({"SwingPower": 256})",
        R"({"LoginDays": -40000})",
        R"({"Id": 3000000000})",
        R"({"SelectedSpider": "Spider"})",
        R"({"Accessories": ["Checked", 1]})",
        R"({"LastLoginDate": "2026-13-01T00:00:00Z"})",
        R"({"LastLoginDate": "2026-01-01 00:00:00"})",
        R"({"IntroPlayed": 1})",
        R"({"Nickname": "x"})",
    };
    // A syntax error from parse is a different exception type, so a malformed text here would fail
    // the test instead of passing as a refusal.
    for (const char* text : bad) {
        EXPECT_THROW(PlayerDataJson::FromJson(nlohmann::json::parse(text)), std::invalid_argument) << text;
    }
    // Missing fields keep a default record's values; ticks are taken for dates.
    const PlayerData p =
        PlayerDataJson::FromJson(nlohmann::json::parse(R"({"Xp": 5, "LastLoginDate": 600})"));
    EXPECT_EQ(p.Xp, 5);
    EXPECT_EQ(p.LastLoginDate.Ticks, 600);
    EXPECT_TRUE(p.Accessories.empty());
}

}  // namespace
