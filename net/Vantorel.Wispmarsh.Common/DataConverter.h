// DataConverter: the big-endian byte conversions shared by game and server, with exactly the
// rules of Vantorel::Conversions::ValueConverter (to which it forwards).
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace Vantorel::Wispmarsh::Common::Handlers {

// Stateless static functions, so no instance is needed. Spans only view the caller's bytes, which
// must stay valid until the call returns; results come back by value.
class DataConverter {
public:
    // A larger integer passed as byteCount is narrowed to eight bits: 256 arrives as 0.
    static std::vector<uint8_t> ConvertIntToByteList(int32_t number, uint8_t byteCount);
    static std::vector<uint8_t> ConvertLongToByteList(int64_t number, uint8_t byteCount);
    static int16_t ConvertByteListToShort(std::span<const uint8_t> list);
    static int16_t ConvertByteListToShort(std::span<const uint8_t> list, int32_t offset);
    static int16_t ConvertByteQueueToShort(std::deque<uint8_t>& queue);
    // The second argument is a byte count here but an offset in the three-argument form, so adding
    // or removing an argument changes its meaning.
    static int32_t ConvertByteListToInt(std::span<const uint8_t> list, uint8_t byteCount);
    static int32_t ConvertByteListToInt(std::span<const uint8_t> list, int32_t offset, uint8_t byteCount);
    static int32_t ConvertByteQueueToInt(std::deque<uint8_t>& queue, uint8_t byteCount);
    static int64_t ConvertByteListToLong(std::span<const uint8_t> list, uint8_t byteCount);
    static int64_t ConvertByteListToLong(std::span<const uint8_t> list, int32_t offset, uint8_t byteCount);
    static int64_t ConvertByteQueueToLong(std::deque<uint8_t>& queue, uint8_t byteCount);
};

}  // namespace Vantorel::Wispmarsh::Common::Handlers
