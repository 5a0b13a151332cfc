/*
 * Implements the parts of the buffer that need no template: choosing the bytes to work on, moving
 * and growing them, and coding texts, byte blocks and arrays with 16-bit or 32-bit counts. The
 * constructors that take a size or bytes funnel into Wrap, which sets the window, cursor and write
 * limit that later calls share. A put works out its end position, asks ResizeIfNeed for room,
 * writes, and then moves the cursor. Gets that read a count check it against the bytes left in the
 * window before they allocate or copy. Lack of room is reported as false, while bad ranges and
 * short input throw.
 */
#include "net/Vantorel.Serialization/Serializer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "net/Vantorel.Serialization/Utf8.h"

namespace Vantorel::Serialization {

namespace {

// Cursor, offset and length are int32_t, so a buffer may not exceed 2147483647 bytes; the
// narrowing casts after a successful room check rely on this.
constexpr int64_t kMaxBufferSize = std::numeric_limits<int32_t>::max();

void CheckSlice(size_t size, int32_t offset, int32_t length) {
    // The sum is formed in 64 bits, so two large int32_t values cannot wrap past the test. An
    // empty slice at the very end passes: size 10, offset 10, length 0 gives 10 > 10, which is
    // false.
    if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > size) {
        throw std::out_of_range("byte range outside the array");
    }
}

std::string DecodeUtf8(const uint8_t* p, size_t n) {
    const std::string_view bytes(reinterpret_cast<const char*>(p), n);
    if (Utf8::IsValid(bytes)) [[likely]] {
        return std::string(bytes);
    }
    return Utf8::Sanitize(bytes);
}

}  // namespace

Serializer::Serializer() : Serializer(defaultSize) {}

Serializer::Serializer(int32_t initialSize) {
    if (initialSize < 0) {
        throw std::out_of_range("negative initial size");
    }
    _owned.resize(static_cast<size_t>(initialSize));
    Wrap(_owned.data(), initialSize, 0, initialSize, false);
    // Wrap clears _resizable, so the flag has to be set after the call. Growing is tied to _owned:
    // Grow resizes that vector and cannot enlarge a caller's memory.
    _resizable = true;
}

// The view keeps the vector's present address and size, so the vector must outlive this object and
// must not reallocate while it is in use.
Serializer::Serializer(std::vector<uint8_t>& data) : Serializer(std::span<uint8_t>(data)) {}

Serializer::Serializer(std::span<uint8_t> data) {
    if (data.size() > static_cast<size_t>(kMaxBufferSize)) {
        throw std::length_error("buffer larger than 2 GiB");
    }
    Wrap(data.data(), static_cast<int64_t>(data.size()), 0, static_cast<int64_t>(data.size()), false);
}

Serializer::Serializer(std::span<const uint8_t> data) {
    if (data.size() > static_cast<size_t>(kMaxBufferSize)) {
        throw std::length_error("buffer larger than 2 GiB");
    }
    // Never written through: every put fails on a read-only view.
    Wrap(const_cast<uint8_t*>(data.data()), static_cast<int64_t>(data.size()), 0,
         static_cast<int64_t>(data.size()), true);
}

Serializer::Serializer(std::vector<uint8_t>&& data) : _owned(std::move(data)) {
    if (_owned.size() > static_cast<size_t>(kMaxBufferSize)) {
        throw std::length_error("buffer larger than 2 GiB");
    }
    Wrap(_owned.data(), static_cast<int64_t>(_owned.size()), 0, static_cast<int64_t>(_owned.size()), false);
}

Serializer::Serializer(std::span<uint8_t> data, int32_t offset, int32_t length) {
    CheckSlice(data.size(), offset, length);
    Wrap(data.data(), static_cast<int64_t>(data.size()), offset, length, false);
}

Serializer::Serializer(std::span<const uint8_t> data, int32_t offset, int32_t length) {
    CheckSlice(data.size(), offset, length);
    Wrap(const_cast<uint8_t*>(data.data()), static_cast<int64_t>(data.size()), offset, length, true);
}

// Sets up the state the puts and gets share. _position is an index into the whole buffer, not into
// the window: offset 4 and length 10 start the cursor at 4 and set _writeEnd to 14. A read-only
// view gets -1, which no end position can satisfy, so one comparison in ResizeIfNeed covers both a
// full and a read-only buffer.
void Serializer::Wrap(uint8_t* data, int64_t size, int64_t offset, int64_t length, bool readOnly) {
    _data = data;
    _size = size;
    _offset = static_cast<int32_t>(offset);
    _length = static_cast<int32_t>(length);
    _position = static_cast<int32_t>(offset);
    _writeEnd = readOnly ? -1 : offset + length;
    _resizable = false;
}

Serializer::Serializer(Serializer&& other) noexcept
    : OnClassFieldDeserialized(std::move(other.OnClassFieldDeserialized)),
      _owned(std::move(other._owned)),
      _data(other._data),
      _size(other._size),
      _offset(other._offset),
      _length(other._length),
      _position(other._position),
      _writeEnd(other._writeEnd),
      _resizable(other._resizable) {
    // Moving a vector keeps its heap block, so _data stays valid.
    other._data = nullptr;
    // The source is left as an empty read-only view: a put finds no room and a read of one byte or
    // more throws, so it cannot reach the bytes that now belong to this object.
    other._size = other._offset = other._length = other._position = 0;
    other._writeEnd = -1;
    other._resizable = false;
}

Serializer& Serializer::operator=(Serializer&& other) noexcept {
    // Without this test, assigning an object to itself would end in the resets below and lose its
    // own buffer and cursor.
    if (this != &other) {
        OnClassFieldDeserialized = std::move(other.OnClassFieldDeserialized);
        _owned = std::move(other._owned);
        _data = other._data;
        _size = other._size;
        _offset = other._offset;
        _length = other._length;
        _position = other._position;
        _writeEnd = other._writeEnd;
        _resizable = other._resizable;
        other._data = nullptr;
        other._size = other._offset = other._length = other._position = 0;
        other._writeEnd = -1;
        other._resizable = false;
    }
    return *this;
}

void Serializer::SetPosition(int32_t position) {
    if (position < 0 || position > _size) {
        throw std::out_of_range("position outside the buffer");
    }
    _position = position;
}

bool Serializer::Grow(int64_t newSize) {
    if (!_resizable || newSize > kMaxBufferSize) {
        return false;
    }
    // A buffer made with size 0 starts doubling from 1.
    int64_t length = std::max<int64_t>(_length, 1);
    // Doubling keeps the number of copies low for a long run of small puts. From 64 bytes, a need
    // of 200 goes through 128 to 256. The arithmetic is 64-bit because 2^30 doubled no longer fits
    // int32_t; the cap below then brings 2^31 down to 2^31 - 1, which still covers newSize.
    while (length < newSize) {
        length *= 2;
    }
    length = std::min(length, kMaxBufferSize);
    _owned.resize(static_cast<size_t>(length));
    // resize may move the block, so _data is fetched again. For the same reason a put computes its
    // write pointer after ResizeIfNeed, not before.
    _data = _owned.data();
    _size = length;
    _length = static_cast<int32_t>(length);
    _writeEnd = length;
    return true;
}

bool Serializer::Skip(int32_t count) {
    if (count < 0) {
        return false;
    }
    const int64_t end = static_cast<int64_t>(_position) + count;
    // A skip counts as a write: on a read-only view it fails, even with count 0, so a reader
    // cannot use it to step over data. The bytes passed over are left as they are until the caller
    // returns with SetPosition and fills them.
    if (!ResizeIfNeed(end)) {
        return false;
    }
    _position = static_cast<int32_t>(end);
    return true;
}

void Serializer::ThrowPastEnd(int64_t n) const {
    throw std::out_of_range("read of " + std::to_string(n) + " bytes at position " +
                            std::to_string(_position) + " passes the end of the data at " +
                            std::to_string(static_cast<int64_t>(_offset) + _length));
}

void Serializer::ThrowNotMember(std::string_view enumName, uint64_t value) {
    throw std::invalid_argument("value " + std::to_string(value) + " is not a member of " +
                                std::string(enumName));
}

void Serializer::ThrowBadIndex(std::string_view enumName, size_t index) {
    throw std::out_of_range("byte " + std::to_string(index) + " is not a member index of " +
                            std::string(enumName));
}

// ---- puts -----------------------------------------------------------------------------------

bool Serializer::Put(std::string_view value) {
    if (value.size() > static_cast<size_t>(kMaxBufferSize)) {
        return false;
    }
    const int64_t n = static_cast<int64_t>(value.size());
    // Count and text are checked for room together, so a text that does not fit leaves no stray
    // count behind. "abc" at position 10 needs room up to 17: 03 00 00 00, then three bytes.
    const int64_t end = static_cast<int64_t>(_position) + 4 + n;
    if (!ResizeIfNeed(end)) {
        return false;
    }
    uint8_t* p = _data + _position;
    FastBitConverter::StoreUnchecked<uint32_t>(p, static_cast<uint32_t>(n));
    // An empty view may carry a null pointer, which memcpy must not be given even for 0 bytes.
    if (n > 0) {
        std::memcpy(p + 4, value.data(), static_cast<size_t>(n));
    }
    _position = static_cast<int32_t>(end);
    return true;
}

bool Serializer::Put(std::string_view value, int32_t maxLength) {
    // A negative limit would become a huge size_t if cast directly; it is taken as 0 instead.
    const size_t units = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
    return Put(value.substr(0, Utf8::PrefixBytesForUtf16Units(value, units)));
}

bool Serializer::Put(std::span<const uint8_t> bytes) {
    const int64_t end = static_cast<int64_t>(_position) + static_cast<int64_t>(bytes.size());
    if (!ResizeIfNeed(end)) {
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(_data + _position, bytes.data(), bytes.size());
    }
    _position = static_cast<int32_t>(end);
    return true;
}

bool Serializer::Put(std::span<const uint8_t> bytes, int32_t offset, int32_t length) {
    CheckSlice(bytes.size(), offset, length);
    return Put(bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

bool Serializer::PutBytesWithLength(std::span<const uint8_t> bytes) {
    if (bytes.size() > static_cast<size_t>(kMaxBufferSize)) {
        return false;
    }
    const int64_t end = static_cast<int64_t>(_position) + 4 + static_cast<int64_t>(bytes.size());
    if (!ResizeIfNeed(end)) {
        return false;
    }
    uint8_t* p = _data + _position;
    FastBitConverter::StoreUnchecked<uint32_t>(p, static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(p + 4, bytes.data(), bytes.size());
    }
    _position = static_cast<int32_t>(end);
    return true;
}

bool Serializer::PutBytesWithLength(std::span<const uint8_t> bytes, int32_t offset, int32_t length) {
    CheckSlice(bytes.size(), offset, length);
    return PutBytesWithLength(bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

bool Serializer::PutArray(const std::vector<bool>& values) {
    if (values.size() > 0xFFFF) {
        return false;
    }
    // std::vector<bool> has no contiguous bool storage to view as a span, so it is written here,
    // one byte per element: {true, false, true} becomes 03 00 01 00 01.
    const int64_t end = static_cast<int64_t>(_position) + 2 + static_cast<int64_t>(values.size());
    if (!ResizeIfNeed(end)) {
        return false;
    }
    uint8_t* p = _data + _position;
    FastBitConverter::StoreUnchecked<uint16_t>(p, static_cast<uint16_t>(values.size()));
    p += 2;
    for (const bool v : values) {
        *p++ = v ? 1 : 0;
    }
    _position = static_cast<int32_t>(end);
    return true;
}

bool Serializer::PutArray(std::span<const std::string> values) {
    if (values.size() > 0xFFFF || !Put(static_cast<uint16_t>(values.size()))) {
        return false;
    }
    for (const auto& v : values) {
        if (!Put(std::string_view(v))) {
            return false;
        }
    }
    return true;
}

bool Serializer::PutArray(std::span<const std::string> values, int32_t maxLength) {
    if (values.size() > 0xFFFF || !Put(static_cast<uint16_t>(values.size()))) {
        return false;
    }
    for (const auto& v : values) {
        if (!Put(std::string_view(v), maxLength)) {
            return false;
        }
    }
    return true;
}

bool Serializer::Serialize(std::span<const ObjectRef> customObjects) {
    for (const auto& object : customObjects) {
        if (!object.SerializeInto(*this)) {
            return false;
        }
    }
    return true;
}

void Serializer::ThrowShort(int64_t needed, int64_t left) {
    throw std::out_of_range("read of " + std::to_string(needed) + " bytes passes the end of the data (" +
                            std::to_string(std::max<int64_t>(left, 0)) + " left)");
}

void Serializer::DecodeTextInto(std::string& out, const uint8_t* p, size_t n) {
    const std::string_view bytes(reinterpret_cast<const char*>(p), n);
    if (Utf8::IsValid(bytes)) [[likely]] {
        out.assign(bytes);
    } else {
        out = Utf8::Sanitize(bytes);
    }
}

int32_t Serializer::ReadFastCount(const uint8_t*& p, const uint8_t* end, size_t minElementSize,
                                  bool allowNonPositive) {
    if (end - p < 4) {
        ThrowShort(4, end - p);
    }
    const auto count = static_cast<int32_t>(FastBitConverter::LoadUnchecked<uint32_t>(p));
    p += 4;
    if (count < 0) {
        if (allowNonPositive) {
            return count;
        }
        throw std::out_of_range("negative element count " + std::to_string(count));
    }
    const int64_t perElement = static_cast<int64_t>(std::max<size_t>(minElementSize, 1));
    // Dividing the bytes left avoids an overflow in count * perElement. With 10 bytes left and
    // elements of at least 4, a count of 3 is refused since 10 / 4 is 2, so a corrupt count cannot
    // cause a huge allocation.
    if (count > (end - p) / perElement) {
        throw std::out_of_range("element count " + std::to_string(count) + " exceeds the " +
                                std::to_string(end - p) + " bytes left");
    }
    return count;
}

// ---- gets -----------------------------------------------------------------------------------

void Serializer::CheckCount(int64_t count, size_t minElementSize) const {
    // Every element takes at least minElementSize bytes (at least one is assumed, which also
    // bounds collections of empty records), so a count beyond the remaining bytes is a lie.
    const int64_t available = static_cast<int64_t>(_offset) + _length - _position;
    const int64_t perElement = static_cast<int64_t>(std::max<size_t>(minElementSize, 1));
    if (count > available / perElement) {
        throw std::out_of_range("element count " + std::to_string(count) + " exceeds the " +
                                std::to_string(std::max<int64_t>(available, 0)) + " bytes left");
    }
}

size_t Serializer::GetArrayCount16(size_t minElementSize) {
    const uint16_t count = GetUShort();
    // After this check at least count * minElementSize bytes lie ahead, which lets GetBoolArray
    // and GetNumberArray index the buffer without a further check.
    CheckCount(count, minElementSize);
    return count;
}

int32_t Serializer::GetCount32(size_t minElementSize, bool allowNonPositive) {
    const int32_t count = GetInt();
    // A negative value is returned to callers that treat it like 0, such as those reading array
    // fields; elsewhere it is an error. It skips CheckCount, as there are no elements to bound.
    if (count < 0) {
        if (allowNonPositive) {
            return count;
        }
        throw std::out_of_range("negative element count " + std::to_string(count));
    }
    CheckCount(count, minElementSize);
    return count;
}

std::string Serializer::GetString() {
    const int32_t n = GetInt();
    if (n <= 0) {
        return std::string();
    }
    Require(n);
    std::string text = DecodeUtf8(_data + _position, static_cast<size_t>(n));
    // Moves by n, the length on the wire; a text with replaced sequences may have another length.
    _position += n;
    return text;
}

std::string Serializer::GetString(int32_t maxLength) {
    const int32_t n = GetInt();
    // First a cheap test on the byte count, in 64 bits so that doubling a large maxLength cannot
    // overflow. With maxLength 5, n = 10 goes on to be decoded and n = 11 is turned away. A
    // maxLength of 0 or less turns away every n.
    if (n <= 0 || static_cast<int64_t>(n) > 2 * static_cast<int64_t>(maxLength)) {
        return std::string();
    }
    Require(n);
    std::string text = DecodeUtf8(_data + _position, static_cast<size_t>(n));
    // The exact test needs the decoded text, as UTF-16 units differ from bytes: 10 ASCII bytes
    // pass the test above for maxLength 5 but are 10 units, too many.
    if (Utf8::Utf16Length(text) > static_cast<size_t>(std::max(maxLength, 0))) {
        return std::string();
    }
    _position += n;
    return text;
}

std::vector<bool> Serializer::GetBoolArray() {
    const size_t count = GetArrayCount16(1);
    std::vector<bool> result(count);
    for (size_t i = 0; i < count; ++i) {
        result[i] = _data[_position + static_cast<int64_t>(i)] != 0;
    }
    _position += static_cast<int32_t>(count);
    return result;
}

std::vector<std::string> Serializer::GetStringArray() {
    const size_t count = GetArrayCount16(4);
    std::vector<std::string> result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        result.push_back(GetString());
    }
    return result;
}

std::vector<std::string> Serializer::GetStringArray(int32_t maxStringLength) {
    const size_t count = GetArrayCount16(4);
    std::vector<std::string> result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        result.push_back(GetString(maxStringLength));
    }
    return result;
}

std::vector<uint8_t> Serializer::GetBytesWithLength() {
    const int32_t n = GetInt();
    if (n < 0) {
        throw std::out_of_range("negative byte count " + std::to_string(n));
    }
    Require(n);
    std::vector<uint8_t> bytes(_data + _position, _data + _position + n);
    _position += n;
    return bytes;
}

void Serializer::GetBytes(std::span<uint8_t> destination, int32_t start, int32_t count) {
    CheckSlice(destination.size(), start, count);
    Require(count);
    if (count > 0) {
        std::memcpy(destination.data() + start, _data + _position, static_cast<size_t>(count));
    }
    _position += count;
}

std::vector<uint8_t> Serializer::GetRemainingBytes() {
    const int64_t end = static_cast<int64_t>(_offset) + _length;
    std::vector<uint8_t> bytes;
    // A cursor already past the window gives an empty result and is brought back to the window's
    // end.
    if (end > _position) {
        bytes.assign(_data + _position, _data + end);
    }
    _position = static_cast<int32_t>(end);
    return bytes;
}

}  // namespace Vantorel::Serialization
