/*
 * Exercises the serializer from both sides: values are encoded and compared with exact bytes, and
 * hand-written bytes are decoded and compared with values. The structs and the enum below get
 * their names and fields through EnumTraits and RecordTraits specialisations, which must be
 * visible before the tests use the types. Encode is the shared shortcut from a value to its bytes;
 * the round-trip tests feed those bytes to a second Serializer. The remaining tests cover buffer
 * growth and fixed buffers, windows, text limits, arrays with a 16-bit count, and input that is
 * too short or out of range.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/Vantorel.Serialization/Serializer.h"

namespace {

using namespace Vantorel::Serialization;
using Bytes = std::vector<uint8_t>;

// The values are neither sorted nor contiguous, so the position in the declaration, the numeric
// value and the index on the wire all differ. Dark is declared first, has the value 8 and travels
// as index 2.
enum class Shade : int32_t { Dark = 8, Light = 1, None = 0, Negative = -1 };

// Declared as Name, Id, Country but written as Country, Id, Name, so a writer that followed the
// declaration would fail the byte comparison.
struct Item {
    std::string Name;
    int32_t Id = 0;
    std::string Country;
};

// B is declared before A, yet A is written first. The defaults therefore encode as the four bytes
// of 1 followed by one byte for true.
struct Flagged {
    bool B = true;
    int32_t A = 1;
};

// One field for each kind of value the serializer handles inside a record. Numbers, Plain and
// Items are all sequences, but they differ in what a count of zero turns into when read.
struct Holder {
    int32_t Count = 0;
    bool Flag = false;
    std::optional<std::vector<int32_t>> Numbers;
    std::vector<int32_t> Plain = {9, 9};  // array field: an empty count keeps this default
    std::vector<Item> Items;
    Item Inner;
    Shade Tone = Shade::None;
    DateTime When;
    std::map<std::string, int32_t> Scores;
};

}  // namespace

template <>
struct Vantorel::Serialization::EnumTraits<Shade> {
    static constexpr std::string_view FullName = "Test.Shade";
    // The members may stand in any order here, because the wire index comes from sorting the raw
    // values as unsigned numbers: 0, 1, 8, and then -1, which is the largest once its sign is
    // ignored.
    static constexpr std::array<EnumMember, 4> Members{
        {{"Dark", 8}, {"Light", 1}, {"None", 0}, {"Negative", EnumRawValue(Shade::Negative)}}};
};

template <>
struct Vantorel::Serialization::RecordTraits<Item> {
    static constexpr std::string_view FullName = "Test.Item";
    static constexpr auto Fields =
        std::make_tuple(Field("Name", &Item::Name), Field("Id", &Item::Id), Field("Country", &Item::Country));
};

template <>
struct Vantorel::Serialization::RecordTraits<Flagged> {
    static constexpr std::string_view FullName = "Test.Flagged";
    static constexpr auto Fields = std::make_tuple(Field("B", &Flagged::B), Field("A", &Flagged::A));
};

template <>
struct Vantorel::Serialization::RecordTraits<Holder> {
    static constexpr std::string_view FullName = "Test.Holder";
    // Plain is registered with ArrayField and Items with Field. That choice decides the result of
    // a zero count: Plain keeps the value it had, while Items is emptied. Both have the same
    // vector form in the struct, so the type alone does not show the difference.
    static constexpr auto Fields = std::make_tuple(
        Field("Count", &Holder::Count), Field("Flag", &Holder::Flag), Field("Numbers", &Holder::Numbers),
        ArrayField("Plain", &Holder::Plain), Field("Items", &Holder::Items), Field("Inner", &Holder::Inner),
        Field("Tone", &Holder::Tone), Field("When", &Holder::When), Field("Scores", &Holder::Scores));
};

namespace {

// Uses a new Serializer for each call, so the returned bytes hold nothing but this value. The
// check is EXPECT_TRUE because the ASSERT macros of GoogleTest return without a value and cannot
// be used in a function that returns Bytes.
template <class T>
Bytes Encode(const T& value) {
    Serializer writer;
    EXPECT_TRUE(writer.SerializeData(value));
    return writer.CopyData();
}

TEST(SerializerEncoding, ValuesHaveTheirWireForm) {
    struct Case {
        const char* what;
        Bytes bytes;
        Bytes expected;
    };
    // Numbers are little-endian: 1.0f is 0x3F800000 and comes out as 00 00 80 3F, and 1 << 40 sets
    // only the sixth byte. Text and lists start with a four-byte count. Absent text has the same
    // bytes as empty text, so a reader cannot tell them apart. The record carries neither its name
    // nor its field names.
    const std::vector<Case> cases = {
        {"empty text", Encode(std::string()), {0, 0, 0, 0}},
        {"absent text", Encode(std::optional<std::string>()), {0, 0, 0, 0}},
        {"abc", Encode(std::string("abc")), {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"two-byte character counts bytes", Encode(std::string("\xC3\xA9")), {2, 0, 0, 0, 0xC3, 0xA9}},
        {"int", Encode(int32_t{-2}), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"short", Encode(int16_t{0x0102}), {0x02, 0x01}},
        {"char", Encode(u'A'), {0x41, 0x00}},
        {"float", Encode(1.0f), {0x00, 0x00, 0x80, 0x3F}},
        {"double", Encode(-2.0), {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"long", Encode(int64_t{1} << 40), {0, 0, 0, 0, 0, 1, 0, 0}},
        {"bool", Encode(true), {1}},
        {"enum by sorted index", Encode(Shade::Dark), {2}},
        {"negative enum sorts last (unsigned)", Encode(Shade::Negative), {3}},
        {"list", Encode(std::vector<int16_t>{1, -1}), {2, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
        {"date-time ticks",
         Encode(DateTime(int64_t{0x0102030405060708}, DateTimeKind::Utc)),
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"record in name order", Encode(Item{"N", 1, "C"}), {1, 0, 0, 0, 'C', 1, 0, 0, 0, 1, 0, 0, 0, 'N'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.what;
    }
}

TEST(SerializerEncoding, IntFieldThenBoolTrue) {
    Serializer w;
    // Several arguments are written back to back with no count or separator, which is why the
    // result equals the record with the same values in the same order.
    ASSERT_TRUE(w.Serialize(int32_t{1}, true));
    EXPECT_EQ(w.CopyData(), (Bytes{1, 0, 0, 0, 1}));
    EXPECT_EQ(Encode(Flagged{}), (Bytes{1, 0, 0, 0, 1}));
}

TEST(SerializerDecoding, BytesReadBackAsTheirKind) {
    auto text = [](Bytes b) {
        Serializer r{std::span<const uint8_t>(b)};
        // Starts with a value that no case expects, so a read that succeeds without assigning the
        // string is noticed.
        std::string s = "unset";
        EXPECT_TRUE(r.DeserializeData(s));
        return s;
    };
    EXPECT_EQ(text({0, 0, 0, 0}), "");
    EXPECT_EQ(text({0xFF, 0xFF, 0xFF, 0xFF}), "");  // a negative count is the empty text too
    EXPECT_EQ(text({3, 0, 0, 0, 'a', 'b', 'c'}), "abc");

    const Bytes flags = {7, 0, 0, 0, 2};  // any non-zero byte is true
    Serializer r{std::span<const uint8_t>(flags)};
    // The first four bytes give A = 7 and the last byte, 2, gives B. B is true by default as well,
    // so A is the field that shows the bytes were read.
    const Flagged f = r.DeserializeData<Flagged>();
    EXPECT_EQ(f.A, 7);
    EXPECT_TRUE(f.B);

    // The non-generic read lets the original error through unwrapped.
    const Bytes shortInt = {1, 2};
    Serializer s{std::span<const uint8_t>(shortInt)};
    // Two bytes cannot fill a four-byte int. This form, which returns the value, throws
    // std::out_of_range, whereas the form that fills a reference reports SerializerException in
    // the tests on bad input below.
    EXPECT_THROW(s.DeserializeData<int32_t>(), std::out_of_range);
}

TEST(SerializerEncoding, FieldOrderIgnoresDeclarationOrder) {
    const auto names = GetOrderedFields<Item>();
    // Field names are not in the data, so writer and reader must agree on this order. Changing the
    // comparison would make existing bytes decode into the wrong fields.
    EXPECT_EQ(names, (std::array<std::string_view, 3>{"Country", "Id", "Name"}));
    EXPECT_TRUE(FieldInfoComparer{}("Logins", "LoginsLastDay"));  // a prefix sorts first
    // By plain character codes 'B' (66) comes before 'a' (97), and Banana would be first.
    EXPECT_TRUE(FieldInfoComparer{}("apple", "Banana"));          // case does not decide first
    EXPECT_TRUE(FieldInfoComparer{}("LoginDays", "LoginsLastDay"));
}

TEST(SerializerRoundTrip, RecordWithEveryKindComesBack) {
    Holder h;
    h.Count = 5;
    h.Flag = true;
    h.Numbers = std::vector<int32_t>{1, 2, 3};
    // Differs from the default {9, 9}, so a field that was skipped on reading cannot pass for one
    // that came back.
    h.Plain = {4, 5};
    h.Items = {{"a", 1, "X"}, {"\xE2\x82\xAC", 2, "YY"}};
    h.Inner = {"in", 3, "Z"};
    h.Tone = Shade::Light;
    h.When = DateTime(2024, 3, 7, 9, 5, 0, 0, DateTimeKind::Utc);
    h.Scores = {{"x", 1}, {"y", -2}};
    const Bytes bytes = Encode(h);

    Serializer reader{std::span<const uint8_t>(bytes)};
    Holder back;
    ASSERT_TRUE(reader.DeserializeData(back));
    // Reader and writer agree on the size of every field only if nothing is left over.
    EXPECT_EQ(reader.AvailableBytes(), 0);
    EXPECT_EQ(back.Count, 5);
    EXPECT_TRUE(back.Flag);
    EXPECT_EQ(back.Numbers, h.Numbers);
    EXPECT_EQ(back.Plain, h.Plain);
    // Stops the test on a wrong size, since the next lines index element 1.
    ASSERT_EQ(back.Items.size(), 2u);
    EXPECT_EQ(back.Items[1].Name, "\xE2\x82\xAC");
    EXPECT_EQ(back.Items[1].Country, "YY");
    EXPECT_EQ(back.Inner.Name, "in");
    EXPECT_EQ(back.Tone, Shade::Light);
    EXPECT_EQ(back.When.Ticks, h.When.Ticks);
    EXPECT_EQ(back.When.Kind, DateTimeKind::Unspecified);  // the kind does not travel
    EXPECT_EQ(back.Scores, h.Scores);
}

TEST(SerializerRoundTrip, EmptyCollectionsReadAsTheirKindSays) {
    Holder h;
    // Numbers and Plain both produce a count of zero, so the bytes do not say which was absent and
    // which was empty. The reader decides by the kind of the field.
    h.Numbers.reset();  // absent array: count 0
    h.Plain.clear();    // empty array: count 0
    const Bytes bytes = Encode(h);
    Serializer reader{std::span<const uint8_t>(bytes)};
    Holder back;
    // Gives the list an old element, so that finding it empty afterwards proves the read replaced
    // the content.
    back.Items = {{"stale", 1, ""}};
    ASSERT_TRUE(reader.DeserializeData(back));
    EXPECT_FALSE(back.Numbers.has_value());
    EXPECT_EQ(back.Plain, (std::vector<int32_t>{9, 9}));  // as the constructor set it
    EXPECT_TRUE(back.Items.empty());                      // a list reads back empty, not missing
}

TEST(SerializerRoundTrip, FieldEventRaisedTwicePerFieldFirstPassBeforeReading) {
    const Bytes bytes = Encode(Item{"N", 1, "C"});
    Serializer reader{std::span<const uint8_t>(bytes)};
    std::vector<std::pair<std::string, int32_t>> seen;  // name and cursor when raised
    // The handler asks the reader for its position while the read is in progress, which shows when
    // each event is raised relative to the bytes consumed.
    reader.OnClassFieldDeserialized.Add(
        [&](std::string_view name) { seen.emplace_back(std::string(name), reader.Position()); });
    Item back;
    ASSERT_TRUE(reader.DeserializeData(back));
    // The first pass names all fields with the cursor still at 0. In the second pass each event
    // comes before its field is read: Country takes 4 + 1 bytes, so Id is announced at 5, and Id
    // takes 4, so Name is announced at 9.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"Country", 0}, {"Id", 0}, {"Name", 0},
                                                                   {"Country", 0}, {"Id", 5}, {"Name", 9}};
    EXPECT_EQ(seen, expected);
}

TEST(SerializerBuffer, GrowsByDoublingAndRefusesWhenFixed) {
    Serializer grow;
    EXPECT_EQ(grow.Length(), 64);
    const Bytes seventy(70, 0xAB);
    // A span of bytes is written raw, without a count, so the cursor ends at exactly 70. That no
    // longer fits in 64, and one doubling to 128 is enough.
    ASSERT_TRUE(grow.Put(std::span<const uint8_t>(seventy)));
    EXPECT_EQ(grow.Length(), 128);
    EXPECT_EQ(grow.Position(), 70);

    Bytes small(6);
    // Writes straight into the caller's six bytes, which cannot grow. The first int takes four;
    // the second would end at 8, so it is refused with false and the cursor stays where it was.
    Serializer fixed(small);
    EXPECT_TRUE(fixed.Put(int32_t{1}));
    EXPECT_FALSE(fixed.Put(int32_t{2}));
    EXPECT_EQ(fixed.Position(), 4);
    EXPECT_FALSE(fixed.Put(std::string("ab")));  // checks 4 + 2 before writing the count
    EXPECT_EQ(fixed.Position(), 4);

    const Bytes constant(8);
    // A view of constant bytes can only be read, so the write is refused although eight bytes of
    // room exist.
    Serializer readOnly{std::span<const uint8_t>(constant)};
    EXPECT_FALSE(readOnly.Put(uint8_t{1}));
}

TEST(SerializerBuffer, WindowBoundsReadsAndWrites) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    // The window starts at offset 2 and is four bytes long, covering 3, 4, 5, 6. Position counts
    // from the start of the whole buffer and so begins at 2, not 0.
    Serializer window(std::span<uint8_t>(data), 2, 4);
    EXPECT_EQ(window.Position(), 2);
    EXPECT_EQ(window.GetByte(), 3);
    EXPECT_EQ(window.GetRemainingBytes(), (Bytes{4, 5, 6}));
    // GetRemainingBytes has moved the cursor to the end of the window. Bytes 7 and 8 exist in the
    // buffer but are out of reach.
    EXPECT_THROW(window.GetByte(), std::out_of_range);
    // Offset 6 plus length 4 ends at 10, past the eight bytes, so construction itself fails.
    EXPECT_THROW(Serializer(std::span<uint8_t>(data), 6, 4), std::out_of_range);
}

TEST(SerializerText, LengthLimits) {
    Serializer w;
    ASSERT_TRUE(w.Put(std::string("h\xC3\xA9llo"), 2));  // "hé": 2 characters, 3 bytes
    // Covers only the part up to the cursor, 4 + 3 = 7 bytes, and not the whole 64-byte buffer
    // behind it.
    Serializer r{std::span<const uint8_t>(w.DataContainer().data(), static_cast<size_t>(w.Position()))};
    EXPECT_EQ(r.GetString(), "h\xC3\xA9");

    Bytes twenty = {20, 0, 0, 0};
    twenty.resize(24, 'a');
    Serializer limited{std::span<const uint8_t>(twenty)};
    // Text over the limit reads as empty and is not skipped. A caller who carried on would take
    // the letters for the next value, so it has to reposition or stop.
    EXPECT_EQ(limited.GetString(5), "");
    EXPECT_EQ(limited.Position(), 4);  // just after the count
    limited.SetPosition(0);
    EXPECT_EQ(limited.GetString(10), "");  // 20 characters are more than 10
    EXPECT_EQ(limited.Position(), 4);
    limited.SetPosition(0);
    EXPECT_EQ(limited.GetString(20), std::string(20, 'a'));

    const Bytes broken = {2, 0, 0, 0, 0xC3, 0x28};
    Serializer bad{std::span<const uint8_t>(broken)};
    // 0xC3 announces a two-byte character but 0x28 is a plain '('. The lead byte becomes U+FFFD,
    // and the parenthesis survives.
    EXPECT_EQ(bad.GetString(), "\xEF\xBF\xBD(");  // malformed UTF-8 never passes through
}

TEST(SerializerArrays, SixteenBitCountFamily) {
    Serializer w;
    const std::vector<int32_t> ints = {1, -1};
    const std::vector<std::string> texts = {"a", ""};
    // PutArray writes a two-byte count, unlike the four-byte count of lists in SerializeData, so
    // the two families cannot read each other's data. Two ints take 2 + 2 * 4 = 10 bytes.
    ASSERT_TRUE(w.PutArray(std::span<const int32_t>(ints)));
    ASSERT_TRUE(w.PutArray(std::span<const std::string>(texts)));
    ASSERT_TRUE(w.PutArray(std::vector<bool>{true, false}));
    const Bytes bytes = w.CopyData();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), (Bytes{2, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    Serializer r{std::span<const uint8_t>(bytes)};
    // The gets must follow the order of the puts, because the arrays simply stand one after
    // another.
    EXPECT_EQ(r.GetIntArray(), ints);
    EXPECT_EQ(r.GetStringArray(), texts);
    EXPECT_EQ(r.GetBoolArray(), (std::vector<bool>{true, false}));

    // The largest 16-bit count is 65535. Cut to 16 bits, 70000 would become 4464 and the reader
    // would lose its place; the call returns false before writing anything.
    const std::vector<uint16_t> tooMany(70000);
    Serializer big;
    EXPECT_FALSE(big.PutArray(std::span<const uint16_t>(tooMany)));  // would wrap the count
    EXPECT_EQ(big.Position(), 0);
}

TEST(SerializerHostileInput, FailsCleanlyWithoutAllocating) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Every case is read as a list of int64_t, whatever its label says. In the second one the
    // count of 10 asks for 80 bytes while a single byte follows.
    const std::vector<Case> cases = {
        {"short int", {1, 2, 3}},
        {"text longer than data", {10, 0, 0, 0, 'a'}},
        {"huge list count", {0, 0, 0, 0x80}},             // 2^31 as unsigned
        {"list count 2^31-1", {0xFF, 0xFF, 0xFF, 0x7F}},  // must not reserve 8 GiB
        {"negative list count", {0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Serializer r{std::span<const uint8_t>(c.bytes)};
        std::vector<int64_t> list;
        EXPECT_THROW(r.DeserializeData(list), SerializerException) << c.what;
    }
    // A record read past the end names the record.
    const Bytes cut = {1, 0, 0, 0, 'C', 1, 0};
    // Country is complete, but only two of the four bytes of Id are there, so the read fails in
    // the middle of the record.
    Serializer r{std::span<const uint8_t>(cut)};
    Item item{"keep", 7, ""};
    try {
        r.DeserializeData(item);
        FAIL() << "no error";
    } catch (const SerializerException& e) {
        EXPECT_EQ(e.ObjectName(), "Test.Item");
        EXPECT_NE(std::string(e.what()).find("passes the end"), std::string::npos);
    }
    EXPECT_EQ(item.Name, "keep");  // untouched on failure
}

TEST(SerializerHostileInput, BadEnumIndexAndDateAreErrors) {
    // Shade has four members with indexes 0 to 3, so 4 is the first index that is out of range.
    const Bytes index = {4};
    Serializer r1{std::span<const uint8_t>(index)};
    Shade shade{};
    EXPECT_THROW(r1.DeserializeData(shade), SerializerException);

    const Bytes ticks = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // -1 ticks
    Serializer r2{std::span<const uint8_t>(ticks)};
    DateTime when;
    EXPECT_THROW(r2.DeserializeData(when), SerializerException);

    Serializer w;
    // The && requires the valid Item to be written first; only then is the unknown enum value
    // reached. A bare enum throws std::invalid_argument, while the same value inside Holder below
    // arrives as a SerializerException naming the record.
    EXPECT_THROW(w.SerializeData(Item{}) && w.SerializeData(static_cast<Shade>(3)), std::invalid_argument);
    Holder h;
    h.Tone = static_cast<Shade>(3);  // no member has the value 3
    try {
        w.SerializeData(h);
        ADD_FAILURE() << "no error";
    } catch (const SerializerException& e) {
        EXPECT_EQ(e.ObjectName(), "Test.Holder");
    }
}

TEST(SerializerObjects, HeterogeneousListStopsAtFirstFailure) {
    Bytes small(9);
    Serializer w(small);
    const std::string name = "abcd";
    EXPECT_FALSE(w.Serialize({int32_t{7}, name}));  // the text needs 8 more bytes, 5 are left
    // The int written before the failure stays in the buffer, so a false result does not mean that
    // nothing was written.
    EXPECT_EQ(w.Position(), 4);
    Serializer g;
    ASSERT_TRUE(g.Serialize({int32_t{7}, "xy", Item{"n", 2, "c"}}));
    // The int takes 4 bytes, "xy" takes 4 + 2, and the Item takes 5 for Country, 4 for Id and 5
    // for Name.
    EXPECT_EQ(g.Position(), 4 + 6 + 14);
}

}  // namespace
