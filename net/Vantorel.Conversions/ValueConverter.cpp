/*
 * Packs integers into big-endian bytes and back, and quantises floats to one byte and back. The
 * integer methods are thin wrappers: those given a span check the requested range first, and the
 * packing and folding then run on unsigned values. Folding does not extend the sign, so a negative
 * number survives a round trip only if at least its full width was stored. The float methods form
 * encode and decode pairs that need the same max on both sides.
 */
#include "net/Vantorel.Conversions/ValueConverter.h"

#include <cmath>
#include <stdexcept>

namespace Vantorel::Conversions {

namespace {

// Negatives are ruled out before the unsigned addition, so the sum cannot wrap. A count of zero
// passes even at offset == size.
void CheckRange(size_t size, int64_t offset, int64_t count) {
    if (offset < 0 || count < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > size) {
        throw std::out_of_range("byte range outside the input");
    }
}

// The caller guarantees room for byteCount bytes at out. 300 in two bytes gives 01 2C; -2 as an
// int32_t in five bytes gives FF FF FF FF FE. With fewer bytes than the type has, the high bits
// are dropped silently.
template <class T>
void StoreBigEndian(T number, uint8_t byteCount, uint8_t* out) {
    using U = std::make_unsigned_t<T>;
    const auto bits = static_cast<U>(number);
    const uint8_t sign = number < 0 ? 0xFF : 0x00;
    for (int i = 0; i < byteCount; ++i) {
        const int shift = 8 * (byteCount - 1 - i);  // bit position of this byte
        // Shifting by the full width of the type or more is undefined, so those leading bytes take
        // the sign filler instead.
        out[i] = shift >= static_cast<int>(8 * sizeof(T)) ? sign : static_cast<uint8_t>(bits >> shift);
    }
}

// Zero bytes give 0, and bytes beyond the width of U fall out at the top. FF FF folded into 32
// bits is 65535, not -1.
template <class U>
U FoldBigEndian(const uint8_t* p, uint8_t byteCount) {
    U result = 0;
    for (int i = 0; i < byteCount; ++i) {
        result = static_cast<U>((result << 8) | p[i]);
    }
    return result;
}

template <class U>
U FoldQueue(std::deque<uint8_t>& queue, uint8_t byteCount) {
    // Checked before the first pop, so a queue that is too short throws with its contents
    // untouched.
    if (queue.size() < byteCount) {
        throw std::out_of_range("queue holds fewer bytes than requested");
    }
    U result = 0;
    for (int i = 0; i < byteCount; ++i) {
        result = static_cast<U>((result << 8) | queue.front());
        queue.pop_front();
    }
    return result;
}

// Rounds to the nearest integer, halves to even, in single precision.
float RoundHalfEven(float value) {
    // nearbyint follows the current floating-point rounding mode; halves go to even under the
    // default one, so 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

}  // namespace

void ValueConverter::ConvertIntToByteArray(int32_t number, uint8_t byteCount, std::span<uint8_t> byteArray,
                                           int32_t offset) {
    CheckRange(byteArray.size(), offset, byteCount);
    StoreBigEndian(number, byteCount, byteArray.data() + offset);
}

std::vector<uint8_t> ValueConverter::ConvertIntToByteArray(int32_t number, uint8_t byteCount) {
    std::vector<uint8_t> bytes(byteCount);
    StoreBigEndian(number, byteCount, bytes.data());
    return bytes;
}

std::vector<uint8_t> ValueConverter::ConvertIntToByteList(int32_t number, uint8_t byteCount) {
    return ConvertIntToByteArray(number, byteCount);
}

std::vector<uint8_t> ValueConverter::ConvertLongToByteArray(int64_t number, uint8_t byteCount) {
    std::vector<uint8_t> bytes(byteCount);
    StoreBigEndian(number, byteCount, bytes.data());
    return bytes;
}

std::vector<uint8_t> ValueConverter::ConvertLongToByteList(int64_t number, uint8_t byteCount) {
    return ConvertLongToByteArray(number, byteCount);
}

int32_t ValueConverter::ConvertByteArrayToInt(std::span<const uint8_t> byteArray, int32_t offset,
                                              uint8_t byteCount) {
    CheckRange(byteArray.size(), offset, byteCount);
    // The cast after the unsigned fold restores the sign at full width: FF FF FF FE becomes -2.
    return static_cast<int32_t>(FoldBigEndian<uint32_t>(byteArray.data() + offset, byteCount));
}

int32_t ValueConverter::ConvertByteListToInt(std::span<const uint8_t> list, uint8_t byteCount) {
    return ConvertByteArrayToInt(list, 0, byteCount);
}

int32_t ValueConverter::ConvertByteListToInt(std::span<const uint8_t> list, int32_t offset,
                                             uint8_t byteCount) {
    return ConvertByteArrayToInt(list, offset, byteCount);
}

int32_t ValueConverter::ConvertByteQueueToInt(std::deque<uint8_t>& queue, uint8_t byteCount) {
    return static_cast<int32_t>(FoldQueue<uint32_t>(queue, byteCount));
}

int64_t ValueConverter::ConvertByteListToLong(std::span<const uint8_t> list, uint8_t byteCount) {
    return ConvertByteListToLong(list, 0, byteCount);
}

int64_t ValueConverter::ConvertByteListToLong(std::span<const uint8_t> list, int32_t offset,
                                              uint8_t byteCount) {
    CheckRange(list.size(), offset, byteCount);
    return static_cast<int64_t>(FoldBigEndian<uint64_t>(list.data() + offset, byteCount));
}

int64_t ValueConverter::ConvertByteQueueToLong(std::deque<uint8_t>& queue, uint8_t byteCount) {
    return static_cast<int64_t>(FoldQueue<uint64_t>(queue, byteCount));
}

int16_t ValueConverter::ConvertByteListToShort(std::span<const uint8_t> list) {
    return ConvertByteListToShort(list, 0);
}

int16_t ValueConverter::ConvertByteListToShort(std::span<const uint8_t> list, int32_t offset) {
    CheckRange(list.size(), offset, 2);
    // Narrowing to 16 bits before the signed cast makes the top bit the sign: FF FE is 65534, then
    // -2.
    return static_cast<int16_t>(static_cast<uint16_t>((list[static_cast<size_t>(offset)] << 8) |
                                                      list[static_cast<size_t>(offset) + 1]));
}

int16_t ValueConverter::ConvertByteQueueToShort(std::deque<uint8_t>& queue) {
    return static_cast<int16_t>(FoldQueue<uint16_t>(queue, 2));
}

// The step is max / 255. With max = 51 it is 0.2, so 10 becomes byte 50, and decoding 50 gives
// about 10 again.
uint8_t ValueConverter::ConvertFloatToByteNoSign(float number, float max) {
    if (number > max) {
        number = max;
    }
    if (!(number > 0.0f)) {  // also catches NaN
        number = 0.0f;
    }
    const float scaled = RoundHalfEven(number / (max / 255.0f));
    // A non-positive or NaN max makes the step meaningless; keep the byte in range.
    if (!(scaled >= 0.0f)) {
        return 0;
    }
    // A tiny max can underflow the step to zero and make the quotient infinite; capping before the
    // cast keeps the conversion defined.
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

float ValueConverter::ConvertByteToFloatNoSign(uint8_t number, float max) {
    return (max / 255.0f) * static_cast<float>(number);
}

// The step is max / 127. With max = 127, -3.4 rounds to magnitude 3 and is stored as 3 * 2 + 1 =
// 7.
uint8_t ValueConverter::ConvertFloatToByteWithSign(float number, float max) {
    if (std::isnan(number)) {
        number = 0.0f;
    }
    if (number > max) {
        number = max;
    }
    if (number < -max) {
        number = -max;
    }
    float magnitude = RoundHalfEven(std::fabs(number) / (max / 127.0f));
    // A zero or NaN max makes the quotient NaN and a negative max can make it negative; the
    // negated test catches both.
    if (!(magnitude >= 0.0f)) {
        magnitude = 0.0f;
    }
    if (magnitude > 127.0f) {
        magnitude = 127.0f;
    }
    return static_cast<uint8_t>(static_cast<int>(magnitude) * 2 + (number < 0.0f ? 1 : 0));
}

float ValueConverter::ConvertByteToFloatWithSign(uint8_t number, float max) {
    const float sign = (number & 1) ? -1.0f : 1.0f;
    // Byte 7 with max = 127 has bit 0 set and magnitude 3, giving -3. Byte 1 decodes to negative
    // zero.
    return (max / 127.0f) * sign * static_cast<float>(number >> 1);
}

}  // namespace Vantorel::Conversions
