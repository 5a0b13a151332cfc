// The MS-NRBF reader against streams built byte by byte from the published format, the writer
// by round trips, and the reader's refusals of malformed or hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/nrbf/Nrbf.h"
#include "player/nrbf/PlayerDataFormat.h"

namespace {

using namespace Wispmarsh;
using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::DateTimeKind;
using Vantorel::Wispmarsh::Common::DTOs::PlayerData;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

// Little-endian writer for hand-made streams.
struct Bytes {
    std::vector<uint8_t> b;
    // Takes an int so that literals and characters need no cast, and keeps the low 8 bits. Like
    // the other writers it returns the object, so a record can be written as one chain.
    Bytes& u8(int v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Writes the n lowest bytes of v, lowest first: le(0x0102, 2) gives 02 01. n must not exceed
    // 8, the width of v.
    Bytes& le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& i16(int16_t v) { return le(static_cast<uint16_t>(v), 2); }
    Bytes& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    Bytes& i64(uint64_t v) { return le(v, 8); }
    // The high bit of a length byte says that another one follows. A length of 200 is written as
    // C8 01: the low seven bits 0x48 with the high bit set, then 200 >> 7 = 1.
    Bytes& str(std::string_view s) {  // LengthPrefixedString, 7 bits per length byte
        size_t n = s.size();
        while (n >= 0x80) {
            u8(static_cast<int>((n & 0x7F) | 0x80));
            n >>= 7;
        }
        u8(static_cast<int>(n));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Writes 17 bytes: the record type 0, the root's id, the header id -1 and the version 1.0. The
    // id in root must be defined by a later record.
    Bytes& header(int32_t root) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
};

const std::string kLib = "Vantorel.Wispmarsh.Common, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
const std::string kByteList =
    "System.Collections.Generic.List`1[[System.Byte, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
// At 166 characters this name needs a two-byte length, A6 01, so the hand-made stream covers that
// case as well.
const std::string kStatusList =
    "System.Collections.Generic.List`1[[Vantorel.Wispmarsh.Common.Enums.AccessoryStatus, " + kLib + "]]";

const int64_t kCreationTicks = DateTime(2020, 1, 2, 3, 4, 5).Ticks;
const int64_t kLoginTicks = DateTime(2026, 12, 22, 21, 0, 0).Ticks;

// A record encoded differently from our writer: a string and both lists defined after the record
// and referenced, an inline string, the enumeration with a negative id, the accessory array with
// spare capacity (a null run) and its later elements reusing the first one's metadata.
std::vector<uint8_t> HandMadeRecord() {
    // Object ids link the parts: 1 is the record, 4 and 6 are the two lists, 5 and 11 their
    // arrays, and 20 the country code. The values must match FullRecord, so a change in one needs
    // the same change in the other.
    Bytes s;
    s.header(1);
    s.u8(12).i32(2).str(kLib);  // BinaryLibrary
    // Record type 5 carries the class name, the member names and their types. The 24 must equal
    // the number of names below.
    s.u8(5).i32(1).str("Vantorel.Wispmarsh.Common.DTOs.PlayerData").i32(24);
    // The order of these names fixes the order of the types, the additional infos and the values
    // that follow.
    for (const char* name : {"Id",
                             "Name",
                             "CountryCode",
                             "CreationDate",
                             "LastLoginDate",
                             "LoginDays",
                             "LoginsLastDay",
                             "Xp",
                             "MaximumEnergy",
                             "SwingPower",
                             "FlyEnergyBoost",
                             "RestorationRate",
                             "AutoTarget",
                             "Spiders",
                             "Accessories",
                             "Milestone",
                             "RecordDistance",
                             "SpiderMenuChecked",
                             "IntroPlayed",
                             "TutorialCompleted",
                             "VideoWatched",
                             "OwnAds",
                             "SelectedSpider",
                             "SelectedAccessory"}) {
        s.str(name);
    }
    // BinaryTypeEnumeration per member: 0 Primitive, 1 String, 3 SystemClass, 4 Class.
    for (int t : {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3, 4, 0}) s.u8(t);
    // Additional infos: PrimitiveTypeEnumeration 8 Int32, 13 DateTime, 7 Int16, 2 Byte, 1 Boolean.
    s.u8(8).u8(13).u8(13).u8(7).u8(7).u8(8).u8(2).u8(2).u8(2).u8(2).u8(2).u8(8).str(kStatusList);
    // Continues with Milestone, RecordDistance and the four flags. A system class adds only its
    // name, as for OwnAds, while a library class adds its name and a library id, as for
    // SelectedSpider. Name and CountryCode have no entry, since a string member needs no
    // additional info.
    s.u8(2)
        .u8(8)
        .u8(1)
        .u8(1)
        .u8(1)
        .u8(1)
        .str(kByteList)
        .str("Vantorel.Wispmarsh.Common.Enums.SpiderType")
        .i32(2);
    s.u8(2);
    s.i32(2);  // library of the class
    // Member values.
    s.i32(4096);
    s.u8(6).i32(3).str("M\xC3\xBCller");  // BinaryObjectString inline
    s.u8(9).i32(20);                      // MemberReference, defined further on
    s.i64(static_cast<uint64_t>(kCreationTicks));
    // The low 62 bits hold the ticks and the top two the kind. CreationDate above leaves both kind
    // bits clear, so it reads back as Unspecified.
    s.i64(static_cast<uint64_t>(kLoginTicks) | (uint64_t{1} << 62));  // kind UTC
    s.i16(7).i16(-2).i32(123456);
    // The five byte members from MaximumEnergy to AutoTarget.
    s.u8(3).u8(10).u8(0).u8(9).u8(1);
    s.i32(5);
    s.u8(9).i32(4);
    s.u8(2).i32(7999);
    s.u8(1).u8(0).u8(1).u8(0);
    s.u8(9).i32(6);
    // An enumeration value is a class record with a single Int32 member, value__. The last number,
    // 8, is the value and must decode to SpiderType::King.
    s.u8(5)
        .i32(-7)
        .str("Vantorel.Wispmarsh.Common.Enums.SpiderType")
        .i32(1)
        .str("value__")
        .u8(0)
        .u8(8)
        .i32(2)
        .i32(8);
    s.u8(1);
    // List<AccessoryStatus>, its items and List<byte>.
    s.u8(4).i32(4).str(kStatusList).i32(3).str("_items").str("_size").str("_version");
    // _items is an array of a library class, so it brings a name and a library id, while _size and
    // _version are plain Int32.
    s.u8(4).u8(0).u8(0).str("Vantorel.Wispmarsh.Common.Enums.AccessoryStatus[]").i32(2).u8(8).u8(8);
    // Items are in array 5, the size is 3 and the version 3. The array has five slots, so a reader
    // must go by the size and not by the array's length.
    s.u8(9).i32(5).i32(3).i32(3);
    // Record type 7 is the general array: one dimension, length 5, and elements of a library
    // class. Five elements have to follow, counting those covered by a null run.
    s.u8(7).i32(5).u8(0).i32(1).i32(5).u8(4).str("Vantorel.Wispmarsh.Common.Enums.AccessoryStatus").i32(2);
    s.u8(5)
        .i32(-8)
        .str("Vantorel.Wispmarsh.Common.Enums.AccessoryStatus")
        .i32(1)
        .str("value__")
        .u8(0)
        .u8(8)
        .i32(2)
        .i32(2);
    // Takes its layout from object -8 and brings only its own id and value, so -8 must come
    // earlier in the stream. The three values 2, 0 and 1 read as Checked, NotAvailable and New.
    s.u8(1).i32(-9).i32(-8).i32(0);  // ClassWithId
    s.u8(1).i32(-10).i32(-8).i32(1);
    // Two nulls fill up the array: 3 elements + 2 = 5.
    s.u8(13).u8(2);  // ObjectNullMultiple256: the spare capacity
    s.u8(4).i32(6).str(kByteList).i32(3).str("_items").str("_size").str("_version");
    s.u8(7).u8(0).u8(0).u8(2).u8(8).u8(8);
    // The size of 2 makes OwnAds {7, 9}, although the array below has four bytes.
    s.u8(9).i32(11).i32(2).i32(0);
    s.u8(15).i32(11).i32(4).u8(2).u8(7).u8(9).u8(0).u8(0);  // ArraySinglePrimitive of Byte
    // Resolves the reference CountryCode made near the start, which a reader cannot do until it
    // gets here.
    s.u8(6).i32(20).str("DE");
    s.u8(11);
    return s.b;
}

// IntroPlayed and VideoWatched are not set here and are 0 in the stream, so the comparison also
// needs them to be false by default.
PlayerData FullRecord() {
    PlayerData p;
    p.Id = 4096;
    p.Name = "M\xC3\xBCller";
    p.CountryCode = "DE";
    p.CreationDate = DateTime(kCreationTicks);
    p.LastLoginDate = DateTime(kLoginTicks, DateTimeKind::Utc);
    p.LoginDays = 7;
    p.LoginsLastDay = -2;
    p.Xp = 123456;
    p.MaximumEnergy = 3;
    p.SwingPower = 10;
    p.FlyEnergyBoost = 0;
    p.RestorationRate = 9;
    p.AutoTarget = 1;
    p.Spiders = 5;
    p.Accessories = {AccessoryStatus::Checked, AccessoryStatus::NotAvailable, AccessoryStatus::New};
    p.Milestone = 2;
    p.RecordDistance = 7999;
    p.SpiderMenuChecked = true;
    p.TutorialCompleted = true;
    p.OwnAds = {7, 9};
    p.SelectedSpider = SpiderType::King;
    p.SelectedAccessory = 1;
    return p;
}

TEST(NrbfPlayerRecord, ReadsHandMadeStreamOfTheFormat) {
    const PlayerData p = PlayerDataFormat::Decode(HandMadeRecord());
    EXPECT_EQ(p, FullRecord());
    // The kinds are checked on their own, so the test does not depend on the comparison above
    // covering them.
    EXPECT_EQ(p.LastLoginDate.Kind, DateTimeKind::Utc);
    EXPECT_EQ(p.CreationDate.Kind, DateTimeKind::Unspecified);
}

TEST(NrbfPlayerRecord, RoundTripsFullAndNewRecords) {
    PlayerData full = FullRecord();
    // 255 is the largest value a byte can hold, so a sign mistake on the way would show.
    full.OwnAds = {1, 2, 3, 255};
    full.Accessories.assign(300, AccessoryStatus::New);  // long enough for a 2-byte string length elsewhere
    full.Name = std::string(200, 'x');
    PlayerData fresh;
    fresh.Accessories = {AccessoryStatus::Checked};
    for (const PlayerData& p : {full, fresh}) {
        const auto bytes = PlayerDataFormat::Encode(p);
        EXPECT_EQ(PlayerDataFormat::Decode(bytes), p);
        // Encoding the decoded record must give the same bytes again, so the writer's output
        // depends on the record's content alone.
        EXPECT_EQ(PlayerDataFormat::Encode(PlayerDataFormat::Decode(bytes)), bytes);
    }
}

TEST(NrbfPlayerRecord, WriterUsesTheFormatsRecords) {
    const auto bytes = PlayerDataFormat::Encode(FullRecord());
    const Nrbf::Document doc = Nrbf::Read(bytes);
    EXPECT_EQ(doc.RootClass().Name(), "Vantorel.Wispmarsh.Common.DTOs.PlayerData");
    EXPECT_EQ(doc.libraries.begin()->second, kLib);
    // Header, then the library, then the record with all its member types.
    EXPECT_EQ(bytes[0], 0);
    // The header takes bytes 0 to 16, so the library record's type is at 17. The last byte, 11, is
    // the end record.
    EXPECT_EQ(bytes[17], 12);
    EXPECT_EQ(bytes.back(), 11);
    const auto& meta = *doc.RootClass().metadata;
    EXPECT_TRUE(meta.hasMemberTypes);
    // Index 3 is CreationDate and index 22 is SelectedSpider.
    EXPECT_EQ(meta.memberTypes[3], Nrbf::TypeInfo::Primitive(Nrbf::PrimitiveType::DateTime));
    EXPECT_EQ(meta.memberTypes[22].binaryType, Nrbf::BinaryType::Class);
    // Each enumeration's metadata is written once: three accessories use one full record and two
    // ClassWithId records, so "value__" appears once for them and once for the spider type.
    const std::string text(bytes.begin(), bytes.end());
    size_t full = 0;
    // The 7 is the length byte in front of the seven letters of value__, so the search finds the
    // stored member name and not the letters inside a longer text.
    for (size_t at = text.find("\x07value__"); at != std::string::npos;
         at = text.find("\x07value__", at + 1)) {
        ++full;
    }
    EXPECT_EQ(full, 2u);
}

TEST(NrbfPlayerRecord, ReadsOtherEncodingsOfTheSameRecord) {
    // Property backing-field names, a boxed System.DateTime, the enumeration as a plain Int32 and
    // the accessory list's items as an Int32 array.
    Nrbf::Document doc = PlayerDataFormat::ToDocument(FullRecord());
    auto& root = std::get<Nrbf::ClassObject>(doc.objects.at(doc.rootId));
    // The metadata is reached through a pointer to const, so it is copied, changed here and put
    // back whole further down.
    Nrbf::ClassMetadata meta = *root.metadata;
    for (auto& name : meta.memberNames) name = "<" + name + ">k__BackingField";
    // The ids 1000 and 1001 must not be in the document yet, because emplace leaves an existing
    // entry as it is.
    const int32_t boxedDate = 1000;
    // A boxed date stores the time twice, as plain ticks and as ticks with the kind in the top
    // bits. Both can be the same number here because the kind is Unspecified.
    auto dateMeta = std::make_shared<const Nrbf::ClassMetadata>(
        Nrbf::ClassMetadata{"System.DateTime",
                            {"ticks", "dateData"},
                            {Nrbf::TypeInfo::Primitive(Nrbf::PrimitiveType::Int64),
                             Nrbf::TypeInfo::Primitive(Nrbf::PrimitiveType::UInt64)},
                            true,
                            true,
                            0});
    doc.objects.emplace(
        boxedDate,
        Nrbf::ClassObject{
            dateMeta,
            {Nrbf::Value::Of(Nrbf::Primitive::Int64(kCreationTicks)),
             Nrbf::Value::Of({Nrbf::PrimitiveType::UInt64, static_cast<uint64_t>(kCreationTicks), {}})},
            false});
    // The declared type and the value have to change together, since the type decides how the
    // value is laid out in the stream.
    meta.memberTypes[3] = Nrbf::TypeInfo::SystemClass("System.DateTime");
    root.values[3] = Nrbf::Value::Ref(boxedDate);
    meta.memberTypes[22] = Nrbf::TypeInfo::Primitive(Nrbf::PrimitiveType::Int32);
    root.values[22] = Nrbf::Value::Of(Nrbf::Primitive::Int32(8));
    root.metadata = std::make_shared<const Nrbf::ClassMetadata>(meta);
    const int32_t ints = 1001;
    // 2, 0 and 1 are Checked, NotAvailable and New as plain numbers, and the length of 3 matches
    // the list's size.
    doc.objects.emplace(ints, Nrbf::ArrayObject{Nrbf::TypeInfo::Primitive(Nrbf::PrimitiveType::Int32),
                                                {3},
                                                {Nrbf::Value::Of(Nrbf::Primitive::Int32(2)),
                                                 Nrbf::Value::Of(Nrbf::Primitive::Int32(0)),
                                                 Nrbf::Value::Of(Nrbf::Primitive::Int32(1))}});
    auto& list = std::get<Nrbf::ClassObject>(doc.objects.at(root.values[14].reference));
    list.values[0] = Nrbf::Value::Ref(ints);
    EXPECT_EQ(PlayerDataFormat::Decode(Nrbf::Write(doc)), FullRecord());
}

TEST(NrbfPlayerRecord, MalformedTextIsMendedBeforeWriting) {
    PlayerData p = FullRecord();
    p.Name = "ab\xFF";
    // The stray byte becomes U+FFFD, which is EF BF BD in UTF-8. EncodeText does not mend its
    // input but throws, as the next check shows.
    EXPECT_EQ(PlayerDataFormat::Decode(PlayerDataFormat::Encode(p)).Name, "ab\xEF\xBF\xBD");
    EXPECT_THROW(PlayerDataFormat::EncodeText("\xC3"), Nrbf::FormatError);
}

TEST(NrbfText, ReadsHandMadeStringStreamAndRoundTrips) {
    Bytes s;
    // One string record with id 1, the root, and the end record. The writer must produce exactly
    // these bytes too.
    s.header(1).u8(6).i32(1).str("secret-\xE2\x82\xAC").u8(11);
    EXPECT_EQ(PlayerDataFormat::DecodeText(s.b), "secret-\xE2\x82\xAC");
    EXPECT_EQ(PlayerDataFormat::EncodeText("secret-\xE2\x82\xAC"), s.b);
    EXPECT_THROW(PlayerDataFormat::DecodeText(PlayerDataFormat::Encode(FullRecord())), Nrbf::FormatError);
}

TEST(NrbfReader, ReadsUntypedMembersAndNullRuns) {
    // ClassWithMembers: no member types, so every value is a record (typed primitive, string, null).
    Bytes s;
    s.header(1).u8(12).i32(9).str("Lib");
    // Record type 3 names four members but gives no types, and ends with library id 9, which the
    // record before it has defined.
    s.u8(3).i32(1).str("Thing").i32(4).str("a").str("b").str("c").str("d").i32(9);
    s.u8(8).u8(8).i32(-5);                                  // MemberPrimitiveTyped Int32
    s.u8(6).i32(2).str("two");                              // string
    s.u8(10);                                               // ObjectNull
    s.u8(9).i32(3);                                         // reference to the array below
    // One reference and 299 nulls fill the 300 slots. Type 14 has a 4-byte count, because the
    // one-byte count of type 13 ends at 255.
    s.u8(16).i32(3).i32(300).u8(9).i32(2).u8(14).i32(299);  // ArraySingleObject: ref + null run
    s.u8(11);
    const Nrbf::Document doc = Nrbf::Read(s.b);
    const auto& root = doc.RootClass();
    EXPECT_FALSE(root.metadata->hasMemberTypes);
    EXPECT_EQ(doc.Member(root, "a").AsPrimitive().AsInt32(), -5);
    EXPECT_EQ(std::get<Nrbf::StringObject>(*doc.Deref(doc.Member(root, "b"))).value, "two");
    EXPECT_TRUE(doc.Member(root, "c").IsNull());
    const auto& array = std::get<Nrbf::ArrayObject>(*doc.Deref(doc.Member(root, "d")));
    ASSERT_EQ(array.elements.size(), 300u);
    // The element stays a reference to string 2, and only Deref leads to the string itself.
    EXPECT_EQ(array.elements[0], Nrbf::Value::Ref(2));
    EXPECT_TRUE(array.elements[299].IsNull());
}

struct BadStream {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<BadStream> BadStreams() {
    std::vector<BadStream> cases;
    // The chain returns a reference to the temporary, so taking Bytes by value copies it before it
    // goes away.
    auto add = [&](const char* name, Bytes b) { cases.push_back({name, b.b}); };
    add("empty", Bytes{});
    add("no header", Bytes{}.u8(6).i32(1).str("x").u8(11));
    add("header only", Bytes{}.header(1));
    add("version 2", Bytes{}.u8(0).i32(1).i32(-1).i32(2).i32(0).u8(6).i32(1).str("x").u8(11));
    // Four bytes of FF bring 28 bits and 0F another four, 32 in all.
    add("string length over 31 bits",
        Bytes{}.header(1).u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x0F));
    // FF 7F means 127 + 127 * 128 = 16383 bytes, and only two follow.
    add("string longer than stream", Bytes{}.header(1).u8(6).i32(1).u8(0xFF).u8(0x7F).u8('a').u8(11));
    // C3 opens a two-byte character, but the bracket cannot continue one.
    add("bad utf-8", Bytes{}.header(1).u8(6).i32(1).str("\xC3(").u8(11));
    // 0x7FFFFFFF Int32 values would need almost 8 GiB, and the stream holds none of them.
    add("huge primitive array", Bytes{}.header(1).u8(15).i32(1).i32(0x7FFFFFFF).u8(8).u8(11));
    add("negative array length", Bytes{}.header(1).u8(15).i32(1).i32(-1).u8(8).u8(11));
    // The run is exactly as long as the array, so the lengths agree and only a limit on elements
    // can refuse it.
    add("null run beyond element limit",
        Bytes{}.header(1).u8(16).i32(1).i32(0x7FFFFFF0).u8(14).i32(0x7FFFFFF0).u8(11));
    // A run of 3 in an array of 2.
    add("null run past array end", Bytes{}.header(1).u8(16).i32(1).i32(2).u8(13).u8(3).u8(11));
    add("huge member count", Bytes{}.header(1).u8(2).i32(1).str("C").i32(0x7FFFFFFF).u8(11));
    add("dangling reference", Bytes{}.header(1).u8(2).i32(1).str("C").i32(1).str("m").u8(9).i32(5).u8(11));
    add("reference to id 0", Bytes{}.header(1).u8(2).i32(1).str("C").i32(1).str("m").u8(9).i32(0).u8(11));
    add("duplicate id", Bytes{}.header(1).u8(6).i32(1).str("a").u8(6).i32(1).str("b").u8(11));
    add("unknown record type", Bytes{}.header(1).u8(0x63).u8(11));
    add("method call", Bytes{}.header(1).u8(21).u8(11));
    add("member value at top level", Bytes{}.header(1).u8(6).i32(1).str("a").u8(10).u8(11));
    add("trailing bytes", Bytes{}.header(1).u8(6).i32(1).str("a").u8(11).u8(0));
    add("root missing", Bytes{}.header(7).u8(6).i32(1).str("a").u8(11));
    // Points to object 9 for its layout, which no record defines.
    add("ClassWithId without metadata", Bytes{}.header(1).u8(1).i32(1).i32(9).u8(11));
    add("library not defined", Bytes{}.header(1).u8(3).i32(1).str("C").i32(0).i32(4).u8(11));
    // A null run stands for array elements. A single member has to use the plain null record, even
    // for a run of 1.
    add("null run in a class member",
        Bytes{}.header(1).u8(2).i32(1).str("C").i32(1).str("m").u8(13).u8(1).u8(11));
    // The member is declared as system class X but receives a string.
    add("string for a class-typed member",
        Bytes{}.header(1).u8(4).i32(1).str("C").i32(1).str("m").u8(3).str("X").u8(6).i32(2).str("s").u8(11));
    // 4 is a gap in the format's list of primitive types.
    add("bad primitive type", Bytes{}.header(1).u8(15).i32(1).i32(1).u8(4).u8(0).u8(11));
    add("boolean byte 2", Bytes{}.header(1).u8(4).i32(1).str("C").i32(1).str("m").u8(0).u8(1).u8(2).u8(11));
    // All 62 tick bits are set, about 4.6e18, while the last tick of the year 9999 is about
    // 3.2e18.
    add("date beyond year 9999",
        Bytes{}.header(1).u8(4).i32(1).str("C").i32(1).str("m").u8(0).u8(13).i64(0x3FFFFFFFFFFFFFFF).u8(11));
    Bytes deep;
    deep.header(1);
    // The single member of each record is the next record, so a reader working by recursion goes
    // 100 levels down.
    for (int i = 1; i <= 100; ++i) deep.u8(2).i32(i).str("C").i32(1).str("m");
    add("nesting too deep", deep);
    return cases;
}

TEST(NrbfReader, RefusesMalformedStreamsWithAClearError) {
    for (const BadStream& c : BadStreams()) {
        try {
            Nrbf::Read(c.bytes);
            // A try block is used because the message is checked as well. An exception of another
            // type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Nrbf::FormatError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("NRBF: ")) << c.name << ": " << e.what();
        }
    }
}

TEST(NrbfPlayerRecord, RefusesStreamsThatAreNotAPlayerRecord) {
    const auto record = HandMadeRecord();
    // A text copy for searching. Its positions are the same as in the byte vector.
    const std::string all(record.begin(), record.end());
    // Class name changed.
    auto a = record;
    // Swapping one letter for another keeps the length, so the stream stays well formed and only
    // the name is wrong.
    a[all.find("DTOs.PlayerData")] = 'd';
    EXPECT_THROW(PlayerDataFormat::Decode(a), Nrbf::FormatError);
    // First accessory status (after member count, "value__", its type and the library) made 7.
    auto b = record;
    // The length of 27 is given because the text contains zero bytes: 15 letters, 4 bytes of
    // member count, 1 length byte and 7 letters.
    const std::string statusRecord = std::string("AccessoryStatus\x01\0\0\0\x07value__", 27);
    const size_t elem = all.find(statusRecord);
    ASSERT_NE(elem, std::string::npos);
    // Six bytes lie between the name and the value: two for the type and four for the library id.
    // Finding the expected 2 shows that the offset is right before it is overwritten.
    ASSERT_EQ(b[elem + statusRecord.size() + 6], 2);
    b[elem + statusRecord.size() + 6] = 7;
    EXPECT_THROW(PlayerDataFormat::Decode(b), Nrbf::FormatError);
    // List size (after the reference to its items) larger than its items.
    auto c = record;
    const size_t size = all.find(std::string("\x09\x05\0\0\0\x03", 6));
    ASSERT_NE(size, std::string::npos);
    // The match is the reference 09 05 00 00 00 followed by the low byte of the size. 6 is more
    // than the array's five slots.
    c[size + 5] = 6;
    EXPECT_THROW(PlayerDataFormat::Decode(c), Nrbf::FormatError);
    // A text root is no record.
    EXPECT_THROW(PlayerDataFormat::Decode(PlayerDataFormat::EncodeText("x")), Nrbf::FormatError);
}

TEST(NrbfReader, EveryTruncationAndByteChangeFailsCleanly) {
    const auto good = PlayerDataFormat::Encode(FullRecord());
    // Runs from the empty stream to one lacking only its last byte. Even that one must be refused,
    // because the end record is missing.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(PlayerDataFormat::Decode(cut), Nrbf::FormatError) << "length " << n;
    }
    // The fixed seed gives the same changes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        auto bad = good;
        bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
        try {
            // A changed byte may still give a readable record, for instance with another Xp, so no
            // exception is demanded. Only FormatError may come out.
            PlayerDataFormat::Decode(bad);
        } catch (const Nrbf::FormatError&) {
        }
    }
}

}  // namespace
