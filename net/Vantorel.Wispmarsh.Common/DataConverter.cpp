/*
 * Forwards every byte conversion to ValueConverter with the arguments unchanged. It keeps no state
 * and adds no checks of its own, so the handling of byte counts, offsets and short input is
 * decided entirely there. A change of rule made here would make the two classes disagree.
 */
#include "net/Vantorel.Wispmarsh.Common/DataConverter.h"

#include "net/Vantorel.Conversions/ValueConverter.h"

namespace Vantorel::Wispmarsh::Common::Handlers {

using Conversions::ValueConverter;

// byteCount is passed on as given, without a check against the four bytes of an int32_t.
std::vector<uint8_t> DataConverter::ConvertIntToByteList(int32_t number, uint8_t byteCount) {
    return ValueConverter::ConvertIntToByteList(number, byteCount);
}
std::vector<uint8_t> DataConverter::ConvertLongToByteList(int64_t number, uint8_t byteCount) {
    return ValueConverter::ConvertLongToByteList(number, byteCount);
}
int16_t DataConverter::ConvertByteListToShort(std::span<const uint8_t> list) {
    return ValueConverter::ConvertByteListToShort(list);
}
int16_t DataConverter::ConvertByteListToShort(std::span<const uint8_t> list, int32_t offset) {
    return ValueConverter::ConvertByteListToShort(list, offset);
}
// The queue goes on by reference, so whatever ValueConverter does to it happens to the caller's
// own queue.
int16_t DataConverter::ConvertByteQueueToShort(std::deque<uint8_t>& queue) {
    return ValueConverter::ConvertByteQueueToShort(queue);
}
int32_t DataConverter::ConvertByteListToInt(std::span<const uint8_t> list, uint8_t byteCount) {
    return ValueConverter::ConvertByteListToInt(list, byteCount);
}
// offset stays signed and is not compared with the list's length before the call.
int32_t DataConverter::ConvertByteListToInt(std::span<const uint8_t> list, int32_t offset,
                                            uint8_t byteCount) {
    return ValueConverter::ConvertByteListToInt(list, offset, byteCount);
}
int32_t DataConverter::ConvertByteQueueToInt(std::deque<uint8_t>& queue, uint8_t byteCount) {
    return ValueConverter::ConvertByteQueueToInt(queue, byteCount);
}
int64_t DataConverter::ConvertByteListToLong(std::span<const uint8_t> list, uint8_t byteCount) {
    return ValueConverter::ConvertByteListToLong(list, byteCount);
}
int64_t DataConverter::ConvertByteListToLong(std::span<const uint8_t> list, int32_t offset,
                                             uint8_t byteCount) {
    return ValueConverter::ConvertByteListToLong(list, offset, byteCount);
}
// Like the other queue forms, this works on the caller's queue and not on a copy.
int64_t DataConverter::ConvertByteQueueToLong(std::deque<uint8_t>& queue, uint8_t byteCount) {
    return ValueConverter::ConvertByteQueueToLong(queue, byteCount);
}

}  // namespace Vantorel::Wispmarsh::Common::Handlers
