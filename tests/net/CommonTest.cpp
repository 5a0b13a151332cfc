/*
 * Pins the byte layout of the shared records and the edge rules of the helpers around them: ids,
 * version numbers, RSA encryption, random numbers, the connection key and server time. Most record
 * tests pass a value through Encode and Decode, often the player built by FullPlayer, whose field
 * values the byte offsets in the assertions depend on. Some tests change process-wide state: the
 * id counter is seeded before use, while the connection key and the time settings are put back at
 * the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.Wispmarsh.Common/AsymmetricCryptoUtil.h"
#include "net/Vantorel.Wispmarsh.Common/CreationTimeObject.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "net/Vantorel.Wispmarsh.Common/Leaderboard.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerAnalyticsData.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "net/Vantorel.Wispmarsh.Common/ServerTimeHandler.h"
#include "net/Vantorel.Wispmarsh.Common/StaticRandom.h"
#include "net/Vantorel.Wispmarsh.Common/VersionConverter.h"

namespace {

using namespace Vantorel;
using namespace Vantorel::Wispmarsh::Common;
using Serialization::DateTime;
using Serialization::GetOrderedFields;
using Serialization::Serializer;
using Bytes = std::vector<uint8_t>;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failed write the test goes on with whatever bytes the writer
// holds.
template <class T>
Bytes Encode(const T& value) {
    Serializer w;
    EXPECT_TRUE(w.SerializeData(value));
    return w.CopyData();
}

// Besides reading the value, this demands that no byte is left over, so a reader that skips a
// trailing field fails here even if the value looks right. T must be default constructible, since
// the record is filled in place.
template <class T>
T Decode(const Bytes& bytes) {
    Serializer r{std::span<const uint8_t>(bytes)};
    T value;
    EXPECT_TRUE(r.DeserializeData(value));
    EXPECT_EQ(r.AvailableBytes(), 0);
    return value;
}

// T cannot be deduced and only labels the call with the record the names belong to. The result
// holds views, so the character data behind the array must outlive it.
template <class T, size_t N>
std::vector<std::string_view> Names(const std::array<std::string_view, N>& a) {
    return {a.begin(), a.end()};
}

// Fields travel in alphabetical order of their names, not in declared order, and a name that is a
// prefix of another comes first, as with D before DP. Renaming a field can therefore move it on
// the wire and shift the bytes of its neighbours, which both ends must agree on.
TEST(SharedRecords, WireOrderOfEveryRecord) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(Names<DTOs::PlayerData>(GetOrderedFields<DTOs::PlayerData>()), (V{"Accessories",
                                                                                "AutoTarget",
                                                                                "CountryCode",
                                                                                "CreationDate",
                                                                                "FlyEnergyBoost",
                                                                                "Id",
                                                                                "IntroPlayed",
                                                                                "LastLoginDate",
                                                                                "LoginDays",
                                                                                "LoginsLastDay",
                                                                                "MaximumEnergy",
                                                                                "Milestone",
                                                                                "Name",
                                                                                "OwnAds",
                                                                                "RecordDistance",
                                                                                "RestorationRate",
                                                                                "SelectedAccessory",
                                                                                "SelectedSpider",
                                                                                "SpiderMenuChecked",
                                                                                "Spiders",
                                                                                "SwingPower",
                                                                                "TutorialCompleted",
                                                                                "VideoWatched",
                                                                                "Xp"}));
    EXPECT_EQ(Names<DTOs::Leaderboard>(GetOrderedFields<DTOs::Leaderboard>()),
              (V{"Country", "Items", "Position"}));
    EXPECT_EQ(Names<DTOs::LeaderboardItem>(GetOrderedFields<DTOs::LeaderboardItem>()),
              (V{"Country", "Id", "Name", "RecordDistance"}));
    EXPECT_EQ(Names<DTOs::PlayerAnalyticsData>(GetOrderedFields<DTOs::PlayerAnalyticsData>()),
              (V{"CreationDate", "Id", "LastLoginDate", "LoginDays", "LoginsLastDay", "OwnAds",
                 "RecordDistance", "Spiders", "VideoWatched", "Xp"}));
    EXPECT_EQ(Names<DTOs::PlayerStatistics>(GetOrderedFields<DTOs::PlayerStatistics>()),
              (V{"ArpDau", "AverageActivePlayersCount", "AverageActivePlayersCountCheckIndex",
                 "AveragePlaytime", "AveragePlaytimeCheckIndex", "Date", "Installs", "Logins",
                 "PeakPlayersCount", "Retentions", "Revenue", "UniquePlayers"}));
    EXPECT_EQ(Names<DTOs::SupportMessage>(GetOrderedFields<DTOs::SupportMessage>()),
              (V{"Answer", "Closed", "CreationTime", "Id", "Message", "System"}));
    EXPECT_EQ(Names<Utils::RSAParameters>(GetOrderedFields<Utils::RSAParameters>()),
              (V{"D", "DP", "DQ", "Exponent", "InverseQ", "Modulus", "P", "Q"}));
}

TEST(SharedRecords, EmptyWorldLeaderboardBytes) {
    DTOs::Leaderboard board("XX");
    board.Position = 4;
    // Country comes first as a length of 2 and two 0x58 characters, then the item count of 0, then
    // Position 4, each number in four little-endian bytes.
    EXPECT_EQ(Encode(board), (Bytes{0x02, 0, 0, 0, 0x58, 0x58, 0, 0, 0, 0, 0x04, 0, 0, 0}));
}

// Gives nearly every field a value of its own so that swapped fields show up in a comparison. The
// hand-computed offsets in the tests below rely on the 30 accessories, on the statuses at indices
// 0 and 7 and on the values near the end of the record; changing any of these means recomputing
// them. Spiders is a bit mask, here 1 + 8 + 16 = 25.
DTOs::PlayerData FullPlayer() {
    DTOs::PlayerData p;
    p.Id = 0x01020304;
    p.Name = "Spinner";
    p.CountryCode = "DE";
    p.CreationDate = DateTime(2023, 1, 2, 3, 4, 5);
    p.LastLoginDate = DateTime(2024, 3, 7, 9, 5, 0);
    p.LoginDays = 12;
    p.LoginsLastDay = 3;
    p.Xp = 123456;
    p.MaximumEnergy = 1;
    p.SwingPower = 2;
    p.FlyEnergyBoost = 3;
    p.RestorationRate = 4;
    p.AutoTarget = 5;
    p.Spiders = 1 | 8 | 16;
    p.Accessories.assign(30, Enums::AccessoryStatus::NotAvailable);
    p.Accessories[0] = Enums::AccessoryStatus::Checked;
    p.Accessories[7] = Enums::AccessoryStatus::New;
    p.Milestone = 6;
    p.RecordDistance = 987;
    p.SpiderMenuChecked = true;
    p.TutorialCompleted = true;
    p.OwnAds = {9, 8};
    p.SelectedSpider = Enums::SpiderType::King;
    p.SelectedAccessory = 7;
    return p;
}

// SelectedSpider is followed by SpiderMenuChecked, Spiders, SwingPower, TutorialCompleted,
// VideoWatched and Xp: 1 + 4 + 1 + 1 + 1 + 4 bytes.
constexpr size_t kSelectedSpiderFromEnd = 13;

TEST(SharedRecords, FieldTableServesOtherWriters) {
    // A writer of another format walks the declared fields with their kinds and values.
    const DTOs::PlayerData p = FullPlayer();
    std::vector<std::string> seen;
    Serialization::ForEachField<DTOs::PlayerData>([&](const auto& field) {
        using Kind = Serialization::FieldKind;
        std::string entry(field.Name);
        using M = typename std::remove_cvref_t<decltype(field)>::ValueType;
        // The test has to be done at compile time because size() exists only on the list fields; a
        // plain if would not compile for the number and string fields. The kinds below can be
        // compared at run time, as their branches do not touch the value.
        if constexpr (Serialization::IsVectorV<M>) {
            EXPECT_EQ(field.Kind, Kind::List);
            entry += "[" + std::to_string(field.Get(p).size()) + "]";
        } else if (field.Kind == Kind::Enum) {
            entry += "=enum";
        } else if (field.Kind == Kind::DateTime) {
            entry += "=date";
        }
        seen.push_back(entry);
    });
    ASSERT_EQ(seen.size(), 24u);
    EXPECT_EQ(seen.front(), "Id");  // declared order, not wire order
    EXPECT_EQ(seen[3], "CreationDate=date");
    EXPECT_EQ(seen[14], "Accessories[30]");
    EXPECT_EQ(seen[21], "OwnAds[2]");
    EXPECT_EQ(seen[22], "SelectedSpider=enum");
}

TEST(SharedRecords, PlayerDataTravelsByName) {
    const DTOs::PlayerData p = FullPlayer();
    const Bytes bytes = Encode(p);
    // Accessories first: count 30, then the status indices.
    ASSERT_GE(bytes.size(), 34u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{30, 0, 0, 0, 2}));
    // The status at index i sits at byte 4 + i, behind the four-byte count. Index 7 is therefore
    // byte 11, and the field after the 30 statuses starts at byte 34.
    EXPECT_EQ(bytes[4 + 7], 1);
    EXPECT_EQ(bytes[34], 5);  // AutoTarget
    // SelectedSpider King is written as its index 4, and Xp closes the record.
    const size_t tail = bytes.size();
    // Xp is 123456, or 0x0001E240, written low byte first.
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{0x40, 0xE2, 0x01, 0x00}));
    EXPECT_EQ(bytes[tail - kSelectedSpiderFromEnd], 4);
    EXPECT_EQ(bytes[tail - kSelectedSpiderFromEnd - 1], 7);  // SelectedAccessory
    EXPECT_EQ(Decode<DTOs::PlayerData>(bytes), p);
}

TEST(SharedRecords, EveryRecordRoundTrips) {
    DTOs::Leaderboard board("DE");
    board.Position = 2;
    // The first item is built from a player and takes its Country from the player's CountryCode;
    // the second stays at its defaults, so an item without values must survive the trip too.
    board.Items = {DTOs::LeaderboardItem(FullPlayer()), {}};
    EXPECT_EQ(Decode<DTOs::Leaderboard>(Encode(board)), board);
    EXPECT_EQ(board.Items[0].Country, "DE");

    DTOs::PlayerAnalyticsData analytics{7,  DateTime(2020, 1, 1), DateTime(2021, 2, 2), 1, 2, 3, 4, 5, true,
                                        {1}};
    EXPECT_EQ(Decode<DTOs::PlayerAnalyticsData>(Encode(analytics)), analytics);

    DTOs::PlayerStatistics stats;
    stats.Date = DateTime(2024, 5, 5);
    stats.ArpDau = 0.5f;
    stats.Retentions = {10, 20, 30};
    stats.AverageActivePlayersCountCheckIndex = 2.5f;
    EXPECT_EQ(Decode<DTOs::PlayerStatistics>(Encode(stats)), stats);

    DTOs::SupportMessage message("help", true);
    message.Answer = true;
    EXPECT_EQ(Decode<DTOs::SupportMessage>(Encode(message)), message);

    // Puts a board with two items next to an empty one. Nothing marks the border between them
    // except the counts and lengths inside, so a miscounted item would make Decode fail or leave
    // bytes over.
    Bytes mixed = Encode(std::vector<DTOs::Leaderboard>{board, DTOs::Leaderboard("XX")});
    EXPECT_EQ(Decode<std::vector<DTOs::Leaderboard>>(mixed).size(), 2u);
}

TEST(SharedRecords, HostilePlayerDataIsRejected) {
    Bytes bytes = Encode(FullPlayer());
    struct Case {
        const char* what;
        size_t index;
        uint8_t value;
    };
    // Accessory index 3 is no status; SelectedSpider index 6 is no spider type.
    const size_t spiderIndex = bytes.size() - kSelectedSpiderFromEnd;
    // Byte 5 is the second accessory status, as the count fills bytes 0 to 3. Byte 3 is the high
    // byte of that count: setting it to 0x40 turns 30 into 0x4000001E, over a billion entries,
    // which must be refused as the data cannot hold them.
    for (const Case c : {Case{"accessory status", 5, 3}, Case{"spider type", spiderIndex, 6},
                         Case{"accessory count", 3, 0x40}}) {
        Bytes bad = bytes;
        bad[c.index] = c.value;
        Serializer r{std::span<const uint8_t>(bad)};
        DTOs::PlayerData p;
        try {
            r.DeserializeData(p);
            ADD_FAILURE() << c.what;
        } catch (const Serialization::SerializerException& e) {
            // The exception names the outer record, even though the bad value sits in one of its
            // fields.
            EXPECT_EQ(e.ObjectName(), "Vantorel.Wispmarsh.Common.DTOs.PlayerData") << c.what;
        }
    }
    // Cuts the record after 0, 7, 14 and so on bytes, stopping short of the full length. Each
    // prefix must throw, whether it ends inside a number, a string or the accessory list.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        Serializer r{std::span<const uint8_t>(bytes.data(), cut)};
        DTOs::PlayerData p;
        EXPECT_THROW(r.DeserializeData(p), Serialization::SerializerException) << cut;
    }
}

TEST(SharedRecords, PlayerRecordReplyWithOptionalSecureId) {
    // The server's answer to a create request: the record, then the secure id.
    auto package = TCP::CommandObjectWriteHandler::CreateNetserializedData(Enums::Command::GetPlayerData,
                                                                           {FullPlayer(), "secret"});
    ASSERT_TRUE(package);
    // The reader expects a body that starts with the command byte, so the five framing bytes of
    // the stream package are skipped. It is given a span over the package, which has to stay alive
    // while the reader is used.
    Commands::CommandObjectReader reader(&Serialization::EnumInfoOf<Enums::Command>(),
                                         std::span<const uint8_t>(package->data() + 5, package->size() - 5));
    EXPECT_EQ(reader.CommandAs<Enums::Command>(), Enums::Command::GetPlayerData);
    // Objects come back in the order they were written, with the record first. The string can only
    // be found because the record read stops exactly at its own end.
    DTOs::PlayerData p;
    ASSERT_TRUE(reader.DeserializeData(p));
    std::string secureId;
    ASSERT_TRUE(reader.DeserializeData(secureId));
    EXPECT_EQ(secureId, "secret");
    EXPECT_EQ(p, FullPlayer());
}

TEST(StampDateTimeText, FormatsAndParses) {
    // The text has no zero padding and drops the 750 milliseconds, so parsing it back gives a time
    // on the full second. It carries no time zone either, hence the unspecified kind.
    DTOs::StampDateTime stamp(DateTime(2024, 3, 7, 9, 5, 0, 750));
    EXPECT_EQ(stamp.FormattedDateTime, "2024:3:7:9:5:0");
    EXPECT_EQ(stamp.GetDateTime(), DateTime(2024, 3, 7, 9, 5, 0));
    EXPECT_EQ(stamp.GetDateTime().Kind, Serialization::DateTimeKind::Unspecified);

    struct Case {
        const char* text;
        bool throws;
    };
    // A text that does not have exactly six parts yields the minimum date instead of an error;
    // these have three, one and seven.
    for (const Case c : {Case{"2024:3:7", false}, Case{"", false}, Case{"1:2:3:4:5:6:7", false}}) {
        DTOs::StampDateTime s;
        s.FormattedDateTime = c.text;
        EXPECT_EQ(s.GetDateTime(), DateTime::MinValue()) << c.text;
    }
    // With six parts present, each one must parse and the date must exist: a letter, an empty last
    // part, month 13 and 30 February all throw.
    for (const char* text : {"2024:x:7:9:5:0", "2024:3:7:9:5:", "2024:13:7:9:5:0", "2024:2:30:0:0:0"}) {
        DTOs::StampDateTime s;
        s.FormattedDateTime = text;
        EXPECT_ANY_THROW(s.GetDateTime()) << text;
    }
    EXPECT_EQ(Encode(DTOs::StampDateTime(DateTime(1, 1, 1))),
              (Bytes{11, 0, 0, 0, '1', ':', '1', ':', '1', ':', '0', ':', '0', ':', '0'}));
}

TEST(CreationTimeObjects, IdsAreConsecutiveAndUniqueAcrossThreads) {
    // The id counter is shared by the whole process, so it is seeded here to make the expected ids
    // independent of tests that ran earlier. The seed itself is not handed out: the next id is
    // 1001.
    DTOs::CreationTimeObject::Init(1000);
    DTOs::CreationTimeObject a;
    DTOs::CreationTimeObject b(DateTime(2024, 1, 1));
    EXPECT_EQ(a.Id, 1001);
    EXPECT_EQ(b.Id, 1002);
    DTOs::CreationTimeObject fixed(DateTime(2023, 1, 1), 5);
    EXPECT_EQ(fixed.Id, 5);
    DTOs::CreationTimeObject c;
    EXPECT_EQ(c.Id, 1003);  // an explicit id leaves the counter alone
    // The order depends on the creation time alone: the later object compares as 1, and equal
    // times compare as 0 even though the ids differ.
    EXPECT_EQ(b.CompareTo(fixed), 1);
    EXPECT_EQ(fixed.CompareTo(b), -1);
    EXPECT_EQ(b.CompareTo(DTOs::CreationTimeObject(DateTime(2024, 1, 1), 9)), 0);

    // Each thread appends to its own list, so the lists need no lock and only the id counter is
    // contended. The outer vector gets its full size up front, which keeps the captured references
    // valid, and the lists are read only after every thread has been joined.
    std::vector<std::vector<int64_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i) {
                list.push_back(DTOs::SupportMessage("m", false).Id);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<int64_t> unique;
    for (const auto& list : ids) {
        // Sortedness still allows equal neighbours, so this shows only that ids never fall within
        // a thread. Duplicates are caught by the set, which must hold all 4 * 500 ids.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        unique.insert(list.begin(), list.end());
    }
    EXPECT_EQ(unique.size(), 2000u);
}

TEST(LeaderboardItems, SortLongestDistanceFirst) {
    std::vector<DTOs::LeaderboardItem> items(3);
    items[0].RecordDistance = 10;
    items[1].RecordDistance = 30;
    items[2].RecordDistance = 20;
    // CompareTo is negative when the left item has the longer distance, so the usual "less than
    // zero" test sorts in descending order.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
    EXPECT_EQ(items[0].RecordDistance, 30);
    EXPECT_EQ(items[1].RecordDistance, 20);
    EXPECT_EQ(items[2].RecordDistance, 10);
    EXPECT_EQ(items[0].CompareTo(items[0]), 0);
}

TEST(VersionNumbers, PackedTable) {
    struct Case {
        const char* version;
        int32_t expected;
    };
    // The second and third parts are padded to three digits and joined to the first as text would
    // be: 1.20.30 becomes 1 020 030. A longer part keeps all its digits, so 1.2345.6 becomes 1
    // 2345 006.
    for (const Case c : {Case{"1.2.3", 1002003}, Case{"1.20.30", 1020030}, Case{"2.100.7", 2100007},
                         Case{"1.2345.6", 12345006}, Case{"0.0.0", 0}, Case{"10.0.1", 10000001}}) {
        EXPECT_EQ(Utils::VersionConverter::GetVersionNumber(c.version), c.expected) << c.version;
    }
    // Four-digit parts are kept whole, so such numbers no longer sort like the versions.
    EXPECT_GT(Utils::VersionConverter::GetVersionNumber("1.1000.0"),
              Utils::VersionConverter::GetVersionNumber("2.0.0"));
    for (const char* bad : {"1.2", "1", "1.2.3.4", "1.a.3", "1.2.-3", ""}) {
        EXPECT_THROW(Utils::VersionConverter::GetVersionNumber(bad), std::invalid_argument) << bad;
    }
    // Three valid parts, but 9999999999 does not fit in 32 bits, so this is a range error and not
    // a format error.
    EXPECT_THROW(Utils::VersionConverter::GetVersionNumber("9999.999.999"), std::out_of_range);
}

TEST(AsymmetricCrypto, EncryptsForThePrivateKeyOnly) {
    Utils::RSAParameters publicKey, privateKey;
    Utils::AsymmetricCryptoUtil::GenerateKeyPairs(publicKey, privateKey);
    // The modulus of 256 bytes makes this a 2048-bit key, and each prime has half that length. The
    // public half leaves D empty.
    EXPECT_EQ(publicKey.Modulus.size(), 256u);
    EXPECT_TRUE(publicKey.D.empty());
    EXPECT_EQ(privateKey.P.size(), 128u);

    // The public key travels as a record; what the client reads back encrypts as well.
    const auto received = Decode<Utils::RSAParameters>(Encode(publicKey));
    EXPECT_EQ(received, publicKey);

    const std::string text = "secure-id \xE2\x82\xAC 12345";
    const std::string cipher = Utils::AsymmetricCryptoUtil::Encrypt(text, received);
    EXPECT_EQ(cipher.size(), 344u);                                           // 256 bytes in Base64
    EXPECT_NE(cipher, Utils::AsymmetricCryptoUtil::Encrypt(text, received));  // random padding

    bool ok = false;
    std::string plain;
    Utils::AsymmetricCryptoUtil::Decrypt(cipher, privateKey, ok, plain);
    EXPECT_TRUE(ok);
    EXPECT_EQ(plain, text);

    Utils::RSAParameters otherPublic, otherPrivate;
    Utils::AsymmetricCryptoUtil::GenerateKeyPairs(otherPublic, otherPrivate);
    std::string flipped = cipher;
    // The replacement is another letter of the Base64 alphabet, so the text still decodes and the
    // failure has to come from the decryption step.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // The truncated case is cut at 340 characters, a multiple of four, so it is valid Base64 for
    // 255 bytes and fails only because it is shorter than the modulus.
    for (const auto& [what, input, key] :
         std::vector<std::tuple<const char*, std::string, Utils::RSAParameters>>{
             {"other key", cipher, otherPrivate},
             {"public key only", cipher, publicKey},
             {"not base64", "%%%%", privateKey},
             {"truncated", cipher.substr(0, 340), privateKey},
             {"tampered", flipped, privateKey},
             {"empty", "", privateKey}}) {
        // Both outputs start with the opposite of the expected result, which proves that Decrypt
        // resets them on failure and does not just leave them untouched.
        ok = true;
        plain = "x";
        Utils::AsymmetricCryptoUtil::Decrypt(input, key, ok, plain);
        EXPECT_FALSE(ok) << what;
        EXPECT_TRUE(plain.empty()) << what;
    }

    // PKCS #1 v1.5 padding needs at least 11 of the 256 bytes, which leaves 245 for the text; one
    // byte more is refused.
    EXPECT_NO_THROW(Utils::AsymmetricCryptoUtil::Encrypt(std::string(245, 'a'), publicKey));
    EXPECT_THROW(Utils::AsymmetricCryptoUtil::Encrypt(std::string(246, 'a'), publicKey),
                 std::invalid_argument);
    EXPECT_THROW(Utils::AsymmetricCryptoUtil::Encrypt("x", Utils::RSAParameters{}), std::invalid_argument);
}

TEST(AsymmetricCrypto, Base64IsStandardAndStrict) {
    // These two bytes split into the values 62, 63 and 60, so the output contains both + and /,
    // the symbols in which the standard alphabet differs from the URL variant.
    EXPECT_EQ(Utils::AsymmetricCryptoUtil::ToBase64("\xFB\xFF"), "+/8=");
    std::string out;
    EXPECT_TRUE(Utils::AsymmetricCryptoUtil::FromBase64("+/8=", out));
    EXPECT_EQ(out, "\xFB\xFF");
    // Refused in turn are missing padding, padding before data, the URL alphabet, a line break and
    // padding alone.
    for (const char* bad : {"+/8", "+/=8", "-_8=", "ab\ncd==", "===="}) {
        EXPECT_FALSE(Utils::AsymmetricCryptoUtil::FromBase64(bad, out)) << bad;
    }
}

TEST(SharedUtilities, RandomStaysInRangeAcrossThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> outOfRange{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const int a = Util::StaticRandom::Next(10);
                const int b = Util::StaticRandom::Next(-5, 5);
                const double d = Util::StaticRandom::NextDouble();
                // Upper bounds are exclusive: 10, 5 and 1.0 must never appear. The threads only
                // count misses, and the check follows once they have been joined.
                if (a < 0 || a >= 10 || b < -5 || b >= 5 || d < 0.0 || d >= 1.0) {
                    ++outOfRange;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(outOfRange.load(), 0);
    // An empty range returns its lower bound, while a negative maximum or a reversed range throws.
    EXPECT_EQ(Util::StaticRandom::Next(0), 0);
    EXPECT_EQ(Util::StaticRandom::Next(3, 3), 3);
    EXPECT_THROW(Util::StaticRandom::Next(-1), std::out_of_range);
    EXPECT_THROW(Util::StaticRandom::Next(2, 1), std::out_of_range);
    // A random byte is zero once in 256 draws, so nearly all 37 should be set and the limit of 20
    // leaves a wide margin. The odd length also covers a remainder if the bytes are produced in
    // larger blocks.
    std::array<uint8_t, 37> buffer{};
    Util::StaticRandom::NextByte(buffer);
    EXPECT_GT(std::count_if(buffer.begin(), buffer.end(), [](uint8_t b) { return b != 0; }), 20);
}

TEST(SharedUtilities, ConnectionKeyAndServerTime) {
    using Constants::GameConstants;
    EXPECT_EQ(GameConstants::ConnectionKey().size(), 13u);
    Serializer w;
    ASSERT_TRUE(w.Serialize({GameConstants::ConnectionKey()}));
    // Four bytes of length plus the 13 characters of the key.
    EXPECT_EQ(w.Position(), 17);  // the connection request datagram
    EXPECT_THROW(GameConstants::SetConnectionKey("short"), std::invalid_argument);
    // This key has 13 bytes but only 12 characters and must still be refused, so a check of the
    // byte length alone is not enough. The literal is split because the hex escape would otherwise
    // swallow the letters a, b and c.
    EXPECT_THROW(GameConstants::SetConnectionKey("thirteen\xC3\xA9"
                                                 "abc"),
                 std::invalid_argument);
    GameConstants::SetConnectionKey("OtherGameKey1");
    EXPECT_EQ(GameConstants::ConnectionKey(), "OtherGameKey1");
    GameConstants::SetConnectionKey(GameConstants::DefaultConnectionKey);

    using Handlers::ServerTimeHandler;
    EXPECT_FALSE(ServerTimeHandler::ClientSide());
    // Setting a difference also switches the client-side flag on, which is why the cleanup below
    // clears the flag last.
    ServerTimeHandler::SetTimeDifferenceInSec(3600);
    EXPECT_TRUE(ServerTimeHandler::ClientSide());
    const double ahead = ServerTimeHandler::UtcNow().SecondsSince(DateTime::UtcNow());
    // The two clocks are read one after the other, and the tolerance of 5 seconds absorbs the
    // delay between the reads.
    EXPECT_NEAR(ahead, 3600, 5);
    ServerTimeHandler::SetTimeDifferenceInSec(0);
    ServerTimeHandler::SetClientSide(false);
}

}  // namespace
