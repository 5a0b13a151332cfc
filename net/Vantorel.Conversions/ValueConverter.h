// ValueConverter: big-endian integer packing of N bytes and one-byte float quantisation, used by
// the UDP datagram headers. All functions are stateless and thread-safe. Offsets and counts are
// checked: a range outside the input throws std::out_of_range.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace Vantorel::Conversions {

class ValueConverter {
public:
    // The `byteCount` low-order bytes of `number`, most significant first; beyond 4 (8 for the
    // 64-bit forms) the extra leading bytes repeat the sign.
    static void ConvertIntToByteArray(int32_t number, uint8_t byteCount, std::span<uint8_t> byteArray,
                                      int32_t offset);
    static std::vector<uint8_t> ConvertIntToByteArray(int32_t number, uint8_t byteCount);
    static std::vector<uint8_t> ConvertIntToByteList(int32_t number, uint8_t byteCount);
    static std::vector<uint8_t> ConvertLongToByteArray(int64_t number, uint8_t byteCount);
    static std::vector<uint8_t> ConvertLongToByteList(int64_t number, uint8_t byteCount);

    // result = (result << 8) | byte for each byte: fewer than 4 bytes give a non-negative value,
    // exactly 4 the two's-complement int, more than 4 keep the last 4.
    static int32_t ConvertByteArrayToInt(std::span<const uint8_t> byteArray, int32_t offset,
                                         uint8_t byteCount);
    static int32_t ConvertByteListToInt(std::span<const uint8_t> list, uint8_t byteCount);
    static int32_t ConvertByteListToInt(std::span<const uint8_t> list, int32_t offset, uint8_t byteCount);
    // Takes the bytes off the front of the queue.
    static int32_t ConvertByteQueueToInt(std::deque<uint8_t>& queue, uint8_t byteCount);
    static int64_t ConvertByteListToLong(std::span<const uint8_t> list, uint8_t byteCount);
    static int64_t ConvertByteListToLong(std::span<const uint8_t> list, int32_t offset, uint8_t byteCount);
    static int64_t ConvertByteQueueToLong(std::deque<uint8_t>& queue, uint8_t byteCount);
    // Two bytes, high first, as a signed 16-bit value.
    static int16_t ConvertByteListToShort(std::span<const uint8_t> list);
    static int16_t ConvertByteListToShort(std::span<const uint8_t> list, int32_t offset);
    static int16_t ConvertByteQueueToShort(std::deque<uint8_t>& queue);

    // 0 ... max onto 0 ... 255 (clamped; NaN gives 0), rounding half to even.
    static uint8_t ConvertFloatToByteNoSign(float number, float max);
    static float ConvertByteToFloatNoSign(uint8_t number, float max);
    // -max ... max onto bit 0 = sign, bits 1-7 = magnitude 0 ... 127.
    static uint8_t ConvertFloatToByteWithSign(float number, float max);
    static float ConvertByteToFloatWithSign(uint8_t number, float max);
};

}  // namespace Vantorel::Conversions
