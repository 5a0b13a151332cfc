/*
 * Checks the packing of integers into big-endian bytes and of floats into single bytes, using
 * tables of hand-computed results. The last test runs two converters side by side, so that a
 * change of rules in one of them alone shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "net/Vantorel.Conversions/ValueConverter.h"
#include "net/Vantorel.Wispmarsh.Common/DataConverter.h"

namespace {

using Vantorel::Conversions::ValueConverter;
using Vantorel::Wispmarsh::Common::Handlers::DataConverter;
using Bytes = std::vector<uint8_t>;

TEST(ValueConverterIntegers, BigEndianPacking) {
    Bytes a(4, 0);
    // 258 is 0x0102; its two bytes go to index 1 onwards and the rest of the buffer stays as it
    // was.
    ValueConverter::ConvertIntToByteArray(258, 2, a, 1);
    EXPECT_EQ(a, (Bytes{0, 1, 2, 0}));
    // Bytes beyond the width of the int are filled with its sign.
    EXPECT_EQ(ValueConverter::ConvertIntToByteArray(-2, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(ValueConverter::ConvertIntToByteList(1, 5), (Bytes{0, 0, 0, 0, 1}));
    EXPECT_EQ(ValueConverter::ConvertLongToByteList(int64_t{1} << 32, 5), (Bytes{1, 0, 0, 0, 0}));

    const Bytes ff = {0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        int32_t offset;
        uint8_t count;
        int32_t expected;
    };
    // Fewer than four bytes are zero-extended, so two 0xFF bytes give 65535 and only a full four
    // give -1.
    for (const Case c : {Case{0, 2, 65535}, Case{0, 4, -1}, Case{0, 0, 0}, Case{1, 3, 0xFFFFFF}}) {
        EXPECT_EQ(ValueConverter::ConvertByteArrayToInt(ff, c.offset, c.count), c.expected) << int(c.count);
    }
    const Bytes five = {9, 0, 0, 1, 2};
    EXPECT_EQ(ValueConverter::ConvertByteListToInt(five, 5), 0x00000102);  // keeps the last 4
    EXPECT_EQ(ValueConverter::ConvertByteListToShort(ff), -1);
    EXPECT_EQ(ValueConverter::ConvertByteListToLong(ff, 4), 0xFFFFFFFFLL);

    std::deque<uint8_t> queue = {0x01, 0x02, 0x03};
    // Reading removes the bytes from the front, leaving one, so the next request for two throws.
    EXPECT_EQ(ValueConverter::ConvertByteQueueToShort(queue), 0x0102);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_THROW(ValueConverter::ConvertByteQueueToInt(queue, 2), std::out_of_range);

    EXPECT_THROW(ValueConverter::ConvertByteArrayToInt(ff, 3, 2), std::out_of_range);
    EXPECT_THROW(ValueConverter::ConvertIntToByteArray(1, 2, a, 3), std::out_of_range);
}

TEST(ValueConverterFloats, QuantisationTable) {
    struct Case {
        float number;
        float max;
        uint8_t expected;
    };
    // The scale is number / max * 255, so 2 of 10 gives 51. Results are clamped, halves go to the
    // even neighbour (2.5 to 2, 3.5 to 4), and NaN or a zero maximum gives 0.
    for (const Case c : {Case{2, 10, 51}, Case{20, 10, 255}, Case{-3, 10, 0}, Case{2.5f, 255, 2},
                         Case{3.5f, 255, 4}, Case{std::nanf(""), 10, 0}, Case{5, 0, 0}}) {
        EXPECT_EQ(ValueConverter::ConvertFloatToByteNoSign(c.number, c.max), c.expected)
            << c.number << "/" << c.max;
    }
    EXPECT_EQ(ValueConverter::ConvertFloatToByteWithSign(-10, 10), 255);
    EXPECT_EQ(ValueConverter::ConvertFloatToByteWithSign(10, 10), 254);
    EXPECT_EQ(ValueConverter::ConvertFloatToByteWithSign(-20, 10), 255);
    EXPECT_FLOAT_EQ(ValueConverter::ConvertByteToFloatWithSign(255, 10), -10.0f);
    EXPECT_FLOAT_EQ(ValueConverter::ConvertByteToFloatNoSign(51, 10), 2.0f);
}

TEST(DataConverterTwin, SameRulesAsValueConverter) {
    const Bytes bytes = {0x80, 0x00, 0x00, 0x01, 0x7F};
    for (uint8_t n = 0; n <= 5; ++n) {
        EXPECT_EQ(DataConverter::ConvertByteListToInt(bytes, n),
                  ValueConverter::ConvertByteListToInt(bytes, n));
        EXPECT_EQ(DataConverter::ConvertByteListToLong(bytes, n),
                  ValueConverter::ConvertByteListToLong(bytes, n));
    }
    EXPECT_EQ(DataConverter::ConvertIntToByteList(-5, 3), ValueConverter::ConvertIntToByteList(-5, 3));
    // Here the 3 is a start index, not a count: bytes 3 and 4 are 0x01 and 0x7F.
    EXPECT_EQ(DataConverter::ConvertByteListToShort(bytes, 3), 0x017F);
}

}  // namespace
