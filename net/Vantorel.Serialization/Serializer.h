// Serializer: a byte buffer with a cursor, typed little-endian put/get primitives, and the
// schema-less record encoding used for every network payload.
//
// Writing:  Serializer w;  w.Put(int32_t{7});  w.SerializeData(record);  auto bytes = w.CopyData();
// Reading:  Serializer r(std::span<const uint8_t>(bytes));  PlayerData p;  r.DeserializeData(p);
//
// The encoding carries no tags, names or lengths beyond element counts: writer and reader must
// agree on the types. Records are walked in field-name order (see Record.h). Puts return false
// when a non-growable buffer is full and then leave the cursor where it was. Reads never run past
// the window: a short buffer, a count larger than the bytes left, a bad enumeration index or an
// out-of-range date throws (std::out_of_range from the primitives; SerializerException from the
// generic DeserializeData, which names the object being read).
//
// Not thread-safe; one thread uses an instance at a time. Listeners of OnClassFieldDeserialized
// may be added and removed from any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/Vantorel.Serialization/DateTime.h"
#include "net/Vantorel.Serialization/EnumTraits.h"
#include "net/Vantorel.Serialization/Event.h"
#include "net/Vantorel.Serialization/FastBitConverter.h"
#include "net/Vantorel.Serialization/Record.h"
#include "net/Vantorel.Serialization/SerializerException.h"

// The per-value primitives are tiny; keep them inlined into the record walkers.
#if defined(__GNUC__) || defined(__clang__)
#define VANTOREL_SERIALIZER_INLINE [[gnu::always_inline]] inline
#else
#define VANTOREL_SERIALIZER_INLINE inline
#endif

namespace Vantorel::Serialization {

// Whether T is one of the kinds of the value encoding (recursively for containers).
template <class T>
constexpr bool IsSerializableValue() {
    // std::string_view is accepted for writing, since ObjectRef passes its text on as one;
    // ReadValue has no branch for it. A record is accepted here without a look at its fields:
    // Field() already rejects a member of an unknown type through KindOf.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, uint8_t> ||
                  std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                  std::is_same_v<T, double> || std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> ||
                  std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                  IsOptionalTextV<T> || std::is_same_v<T, DateTime> || SerializableEnum<T> ||
                  SerializableRecord<T>) {
        return true;
    } else if constexpr (IsOptionalVectorV<T>) {
        // The first value_type is the vector inside the optional, the second its element type.
        return IsSerializableValue<typename T::value_type::value_type>();
    } else if constexpr (IsVectorV<T>) {
        return IsSerializableValue<typename T::value_type>();
    } else if constexpr (IsMapV<T>) {
        return IsSerializableValue<typename T::key_type>() && IsSerializableValue<typename T::mapped_type>();
    } else {
        return false;
    }
}

template <class T>
concept Serializable = IsSerializableValue<std::remove_cvref_t<T>>();

class Serializer;

namespace Detail {

// Kinds whose exact encoded size can be computed up front, so that a record made only of them is
// written after a single room check with a local cursor.
template <class T>
constexpr bool IsFastWritable() {
    // The list must match the branches of WireSize, WriteUnchecked and ReadFast. A kind admitted
    // here without a branch there would fall into their last case, which treats the value as a
    // record. Maps are left out and end in false, as none of the three has a branch for them.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, uint8_t> ||
                  std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                  std::is_same_v<T, double> || std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> ||
                  std::is_same_v<T, std::string> || IsOptionalTextV<T> || std::is_same_v<T, DateTime> ||
                  SerializableEnum<T>) {
        return true;
    } else if constexpr (IsVectorV<T>) {
        // std::vector<bool> hands out proxies instead of bool objects and has no data() to copy
        // from, so a record with such a field takes the checked route.
        return !std::is_same_v<typename T::value_type, bool> && IsFastWritable<typename T::value_type>();
    } else if constexpr (IsOptionalVectorV<T>) {
        return IsFastWritable<typename T::value_type>();
    } else if constexpr (SerializableRecord<T>) {
        // One slow field, at whatever depth, makes the whole record slow. A record without fields
        // counts as fast, because the fold starts from true.
        return std::apply(
            [](const auto&... f) {
                return (true && ... &&
                        IsFastWritable<typename std::remove_cvref_t<decltype(f)>::ValueType>());
            },
            RecordTraits<T>::Fields);
    } else {
        return false;
    }
}

template <class T>
constexpr bool FastWritable = IsFastWritable<T>();

// Exact encoded size; saturates far above any buffer size so that a huge value simply does not fit.
template <class T>
int64_t WireSize(const T& value) {
    // WriteUnchecked has no room check and relies on this figure, so each branch must return
    // precisely the number of bytes that WriteUnchecked advances for the same value. Too small a
    // figure would let it write past the buffer; too large a one would leave the cursor beyond the
    // encoded data.
    if constexpr (std::is_same_v<T, std::string>) {
        return 4 + static_cast<int64_t>(value.size());
    } else if constexpr (IsOptionalTextV<T>) {
        return 4 + (value ? static_cast<int64_t>(value->size()) : 0);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return 8;
    } else if constexpr (SerializableEnum<T> || std::is_same_v<T, bool>) {
        return 1;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
        return sizeof(T);
    } else if constexpr (IsOptionalVectorV<T>) {
        return value ? WireSize(*value) : 4;
    } else if constexpr (IsVectorV<T>) {
        using E = typename T::value_type;
        // Elements of fixed size need no loop: 100 int32_t values give 4 + 100 * 4 = 404. E{} is
        // there for its type; its value has no effect on the size.
        if constexpr (std::is_arithmetic_v<E> || SerializableEnum<E>) {
            return 4 + static_cast<int64_t>(value.size()) * WireSize(E{});
        } else {
            int64_t total = 4;
            for (const auto& e : value) {
                total += WireSize(e);
            }
            return total;
        }
    } else {
        // A record has no header of its own, so its size is the sum of its fields: an int32_t and
        // the text "ab" give 4 + 6 = 10. The order of summing does not matter.
        return std::apply([&](const auto&... f) { return (int64_t{0} + ... + WireSize(f.Get(value))); },
                          RecordTraits<T>::Fields);
    }
}

}  // namespace Detail

// One entry of a heterogeneous object list (the objects of a command). It refers to the object,
// so the list must not outlive the objects: build it in the call, e.g. w.Serialize({name, 42}).
class ObjectRef {
public:
    // Not explicit, so that a braced list such as {name, 42} converts element by element. The type
    // is kept as the WriteThunk instance chosen here and the object as a bare address. Excluding
    // ObjectRef itself keeps a copy from being taken as a new object to refer to.
    template <class T>
    requires(Serializable<T> && !std::is_same_v<std::remove_cvref_t<T>, ObjectRef>) ObjectRef(const T& value)
        : _object(&value), _write(&WriteThunk<std::remove_cvref_t<T>>) {}
    // A literal such as "abc" deduces a char array, which is not Serializable, and so lands here.
    // The text must be non-null and end in a zero, because its length is taken at this point, and
    // the characters must live as long as the entry.
    ObjectRef(const char* text) : _text(text) {}

    bool SerializeInto(Serializer& serializer) const;

private:
    template <class T>
    static bool WriteThunk(Serializer& serializer, const void* object);

    // _write tells the two forms apart: set, it belongs with _object; null, the entry is the text
    // in _text.
    const void* _object = nullptr;
    bool (*_write)(Serializer&, const void*) = nullptr;
    std::string_view _text;
};

// Values are coded by two routes that share one format. A record made of fast kinds is measured by
// WireSize, then written by WriteUnchecked and read by ReadFast through a local pointer; other
// values go through WriteValue and ReadValue, which move the cursor step by step. A record may be
// written by one route and read by the other, so a change to how a kind is encoded has to be made
// in both, and in WireSize and MinWireSize too.
class Serializer {
public:
    static constexpr int32_t defaultSize = 64;

    // Raised with each field name while a top-level record is read by DeserializeData(T&).
    Event<std::string_view> OnClassFieldDeserialized;

    // Growable buffer of defaultSize / initialSize bytes.
    Serializer();
    explicit Serializer(int32_t initialSize);
    // Wraps the caller's bytes without copying; not growable. A const view is read-only
    // (every put returns false).
    explicit Serializer(std::vector<uint8_t>& data);
    explicit Serializer(std::span<uint8_t> data);
    explicit Serializer(std::span<const uint8_t> data);
    // Takes the bytes over (for readers that must outlive the caller's buffer); not growable.
    explicit Serializer(std::vector<uint8_t>&& data);
    // A window of the caller's bytes: reading and writing stay within [offset, offset + length).
    Serializer(std::span<uint8_t> data, int32_t offset, int32_t length);
    Serializer(std::span<const uint8_t> data, int32_t offset, int32_t length);

    Serializer(Serializer&& other) noexcept;
    Serializer& operator=(Serializer&& other) noexcept;
    // _data may point into _owned, so a memberwise copy would go on using the block of the
    // original.
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;
    virtual ~Serializer() = default;

    // ---- buffer and cursor ------------------------------------------------------------------
    std::span<const uint8_t> DataContainer() const { return {_data, static_cast<size_t>(_size)}; }
    int32_t Offset() const { return _offset; }
    int32_t Length() const { return _length; }
    int32_t Position() const { return _position; }
    bool Resizable() const { return _resizable; }
    // Measured to the end of the window. For a growable serializer that is the allocated size, so
    // the result is free room before the next growth, not data to read: 60 after one int32_t in a
    // new 64-byte buffer.
    int32_t AvailableBytes() const {
        return static_cast<int32_t>(static_cast<int64_t>(_offset) + _length - _position);
    }

    // The first Position bytes of the buffer (from index 0): the finished message of a writer.
    std::vector<uint8_t> CopyData() const { return {_data, _data + _position}; }
    // Goes back to the window's start, which is not index 0 when an offset was given. The bytes
    // stay, and later puts overwrite them.
    void ResetPosition() { _position = _offset; }
    // Throws std::out_of_range for a position outside the buffer.
    void SetPosition(int32_t position);
    // Grows the buffer when needed so that the index newSize - 1 can be written.
    VANTOREL_SERIALIZER_INLINE bool ResizeIfNeed(int64_t newSize) {
        // newSize is an end index, not a number of extra bytes: a put of 4 at position 62 asks for
        // 66, which is beyond 64 and goes to Grow.
        if (newSize <= _writeEnd) [[likely]] {
            return true;
        }
        return Grow(newSize);
    }
    // Moves the cursor forward over `count` bytes left for later (a size field), growing as needed.
    bool Skip(int32_t count);

    // ---- puts -------------------------------------------------------------------------------
    bool Put(bool value) { return PutUnsigned<uint8_t>(value ? 1 : 0); }
    bool Put(uint8_t value) { return PutUnsigned<uint8_t>(value); }
    bool Put(int8_t value) { return PutUnsigned<uint8_t>(static_cast<uint8_t>(value)); }
    bool Put(char16_t value) { return PutUnsigned<uint16_t>(static_cast<uint16_t>(value)); }
    bool Put(int16_t value) { return PutUnsigned<uint16_t>(static_cast<uint16_t>(value)); }
    bool Put(uint16_t value) { return PutUnsigned<uint16_t>(value); }
    bool Put(int32_t value) { return PutUnsigned<uint32_t>(static_cast<uint32_t>(value)); }
    bool Put(uint32_t value) { return PutUnsigned<uint32_t>(value); }
    bool Put(float value) { return PutUnsigned<uint32_t>(std::bit_cast<uint32_t>(value)); }
    bool Put(int64_t value) { return PutUnsigned<uint64_t>(static_cast<uint64_t>(value)); }
    bool Put(uint64_t value) { return PutUnsigned<uint64_t>(value); }
    bool Put(double value) { return PutUnsigned<uint64_t>(std::bit_cast<uint64_t>(value)); }
    // int32 UTF-8 byte count, then the bytes.
    bool Put(std::string_view value);
    bool Put(const std::string& value) { return Put(std::string_view(value)); }
    // Needed for literals: without this overload a const char* would convert to bool, which ranks
    // above the user-defined conversion to std::string_view, and "abc" would be written as the
    // byte 1. Null is written as an empty text.
    bool Put(const char* value) { return Put(value ? std::string_view(value) : std::string_view()); }
    // At most the first maxLength characters (UTF-16 units, whole code points).
    bool Put(std::string_view value, int32_t maxLength);
    // Raw bytes, no count.
    bool Put(std::span<const uint8_t> bytes);
    bool Put(std::span<const uint8_t> bytes, int32_t offset, int32_t length);
    bool PutBytesWithLength(std::span<const uint8_t> bytes);
    bool PutBytesWithLength(std::span<const uint8_t> bytes, int32_t offset, int32_t length);
    // Arrays with a 16-bit element count; more than 65535 elements do not fit the count and fail.
    bool PutArray(std::span<const float> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const double> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const int64_t> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const uint64_t> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const int32_t> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const uint32_t> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const uint16_t> values) { return PutNumberArray(values); }
    bool PutArray(std::span<const int16_t> values) { return PutNumberArray(values); }
    bool PutArray(const std::vector<bool>& values);
    bool PutArray(std::span<const std::string> values);
    bool PutArray(std::span<const std::string> values, int32_t maxLength);

    // Each object in order with SerializeData; stops at the first that returns false.
    bool Serialize(std::span<const ObjectRef> customObjects);
    bool Serialize(std::initializer_list<ObjectRef> customObjects) {
        return Serialize(std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    template <Serializable... Ts>
    bool Serialize(const Ts&... customObjects) {
        // The && fold runs left to right and stops at the first false, so the objects reach the
        // wire in argument order; with no arguments it is true.
        return (SerializeData(customObjects) && ...);
    }

    // One top-level value. A record that fails with an error raises SerializerException.
    template <Serializable T>
    bool SerializeData(const T& value);
    // One field of a record.
    template <class Obj, class Owner, class M>
    bool SerializeField(const Obj& obj, const FieldInfo<Owner, M>& field) {
        // A record can list fields of its base, and then Owner is the base class; the cast turns
        // obj into the object the member pointer belongs to.
        return WriteValue(field.Get(static_cast<const Owner&>(obj)));
    }

    // ---- gets -------------------------------------------------------------------------------
    bool GetBool() { return GetUnsigned<uint8_t>() != 0; }
    uint8_t GetByte() { return GetUnsigned<uint8_t>(); }
    int8_t GetSByte() { return static_cast<int8_t>(GetUnsigned<uint8_t>()); }
    char16_t GetChar() { return static_cast<char16_t>(GetUnsigned<uint16_t>()); }
    int16_t GetShort() { return static_cast<int16_t>(GetUnsigned<uint16_t>()); }
    uint16_t GetUShort() { return GetUnsigned<uint16_t>(); }
    int32_t GetInt() { return static_cast<int32_t>(GetUnsigned<uint32_t>()); }
    uint32_t GetUInt() { return GetUnsigned<uint32_t>(); }
    float GetFloat() { return std::bit_cast<float>(GetUnsigned<uint32_t>()); }
    int64_t GetLong() { return static_cast<int64_t>(GetUnsigned<uint64_t>()); }
    uint64_t GetULong() { return GetUnsigned<uint64_t>(); }
    double GetDouble() { return std::bit_cast<double>(GetUnsigned<uint64_t>()); }
    // int32 count n; n <= 0 gives the empty text. Malformed UTF-8 is replaced by U+FFFD.
    std::string GetString();
    // Accepted only when 0 < n <= 2 * maxLength and the text has at most maxLength characters;
    // otherwise the empty text, with the cursor left just after the count.
    std::string GetString(int32_t maxLength);
    std::vector<bool> GetBoolArray();
    std::vector<uint16_t> GetUShortArray() { return GetNumberArray<uint16_t>(); }
    std::vector<int16_t> GetShortArray() { return GetNumberArray<int16_t>(); }
    std::vector<int64_t> GetLongArray() { return GetNumberArray<int64_t>(); }
    std::vector<uint64_t> GetULongArray() { return GetNumberArray<uint64_t>(); }
    std::vector<int32_t> GetIntArray() { return GetNumberArray<int32_t>(); }
    std::vector<uint32_t> GetUIntArray() { return GetNumberArray<uint32_t>(); }
    std::vector<float> GetFloatArray() { return GetNumberArray<float>(); }
    std::vector<double> GetDoubleArray() { return GetNumberArray<double>(); }
    std::vector<std::string> GetStringArray();
    std::vector<std::string> GetStringArray(int32_t maxStringLength);
    std::vector<uint8_t> GetBytesWithLength();
    void GetBytes(std::span<uint8_t> destination, int32_t start, int32_t count);
    void GetBytes(std::span<uint8_t> destination, int32_t count) { GetBytes(destination, 0, count); }
    // The rest of the window; afterwards the cursor is at the window's end.
    std::vector<uint8_t> GetRemainingBytes();

    // One top-level value into `result`; raises OnClassFieldDeserialized for a record and wraps
    // any error into SerializerException (ObjectName: the value being built). `result` is only
    // replaced on success.
    template <Serializable T>
    bool DeserializeData(T& result);
    // One top-level value of type T; errors pass through unwrapped.
    template <Serializable T>
    T DeserializeData() {
        T value{};
        ReadValue(value);
        return value;
    }
    // One field of a record, stored into obj.
    template <class Obj, class Owner, class M>
    void DeserializeField(Obj& obj, const FieldInfo<Owner, M>& field);

protected:
    // Checks that n bytes can be read at the cursor.
    VANTOREL_SERIALIZER_INLINE void Require(int64_t n) const {
        // The limit is the end of the window, not of the buffer: offset 4, length 10 and position
        // 12 leave 2 bytes, so n = 4 throws. A cursor beyond the window gives a negative rest,
        // which refuses n = 0 as well. A negative n would pass, so callers have to rule that out
        // first.
        if (n > static_cast<int64_t>(_offset) + _length - _position) [[unlikely]] {
            ThrowPastEnd(n);
        }
    }

private:
    template <class U>
    VANTOREL_SERIALIZER_INLINE bool PutUnsigned(U value) {
        // The sum is 64-bit, since a cursor near INT32_MAX would overflow int32_t. _data is read
        // after ResizeIfNeed because growing can move the block, and the cursor moves last, so a
        // refused put changes nothing.
        const int64_t end = static_cast<int64_t>(_position) + static_cast<int64_t>(sizeof(U));
        if (!ResizeIfNeed(end)) [[unlikely]] {
            return false;
        }
        FastBitConverter::StoreUnchecked<U>(_data + _position, value);
        _position = static_cast<int32_t>(end);
        return true;
    }
    template <class U>
    VANTOREL_SERIALIZER_INLINE U GetUnsigned() {
        // Checked before the load and before the cursor moves, so a short read throws with the
        // cursor still on the value.
        Require(sizeof(U));
        const U value = FastBitConverter::LoadUnchecked<U>(_data + _position);
        _position += static_cast<int32_t>(sizeof(U));
        return value;
    }
    template <class T>
    static auto ToBits(T value) {
        // Gives the unsigned integer of the same width that StoreUnchecked demands. float, double
        // and bool have branches of their own because std::make_unsigned_t is not defined for
        // them; char16_t goes through the last one.
        if constexpr (std::is_same_v<T, float>) {
            return std::bit_cast<uint32_t>(value);
        } else if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<uint64_t>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return static_cast<uint8_t>(value ? 1 : 0);
        } else {
            return static_cast<std::make_unsigned_t<T>>(value);
        }
    }
    template <class T>
    static T FromBits(const uint8_t* src) {
        if constexpr (std::is_same_v<T, float>) {
            return std::bit_cast<float>(FastBitConverter::LoadUnchecked<uint32_t>(src));
        } else if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<double>(FastBitConverter::LoadUnchecked<uint64_t>(src));
        } else if constexpr (std::is_same_v<T, bool>) {
            return *src != 0;
        } else if constexpr (std::is_same_v<T, char16_t>) {
            return static_cast<char16_t>(FastBitConverter::LoadUnchecked<uint16_t>(src));
        } else {
            return static_cast<T>(FastBitConverter::LoadUnchecked<std::make_unsigned_t<T>>(src));
        }
    }
    template <class T>
    bool PutNumberArray(std::span<const T> values);
    template <class T>
    std::vector<T> GetNumberArray();
    // Reads a 16-bit element count and checks it against the bytes left.
    size_t GetArrayCount16(size_t minElementSize);
    // Reads an int32 element count; negative counts are errors unless allowNonPositive.
    int32_t GetCount32(size_t minElementSize, bool allowNonPositive);
    void CheckCount(int64_t count, size_t minElementSize) const;

    template <class T>
    bool WriteValue(const T& value);
    template <class T>
    VANTOREL_SERIALIZER_INLINE static uint8_t* WriteUnchecked(uint8_t* p, const T& value);
    // Reads with a local cursor checked against `end`; used for records of fast kinds.
    template <class T>
    VANTOREL_SERIALIZER_INLINE static void ReadFast(const uint8_t*& p, const uint8_t* end, T& value);
    template <class T, class F>
    VANTOREL_SERIALIZER_INLINE static void ReadFastField(const uint8_t*& p, const uint8_t* end, T& record,
                                                         const F& field);
    // The comma fold is evaluated left to right, so the fields are read in the sorted order of
    // FieldOrder; p is a reference and carries the progress from one field to the next.
    template <class T, size_t... I>
    VANTOREL_SERIALIZER_INLINE static void ReadFastRecord(const uint8_t*& p, const uint8_t* end, T& record,
                                                          std::index_sequence<I...>) {
        (ReadFastField(p, end, record, std::get<Detail::FieldOrder<T>::Order[I]>(RecordTraits<T>::Fields)),
         ...);
    }
    template <class T, size_t... I>
    VANTOREL_SERIALIZER_INLINE static uint8_t* WriteUncheckedRecord(uint8_t* p, const T& record,
                                                                    std::index_sequence<I...>) {
        ((p = WriteUnchecked(p,
                             std::get<Detail::FieldOrder<T>::Order[I]>(RecordTraits<T>::Fields).Get(record))),
         ...);
        return p;
    }
    template <class V>
    static void ReadFastElements(const uint8_t*& p, const uint8_t* end, V& vector, int32_t count);
    static int32_t ReadFastCount(const uint8_t*& p, const uint8_t* end, size_t minElementSize,
                                 bool allowNonPositive);
    [[noreturn]] static void ThrowShort(int64_t needed, int64_t left);
    // Stores the UTF-8 bytes into `out`, malformed sequences replaced.
    static void DecodeTextInto(std::string& out, const uint8_t* p, size_t n);
    template <class T>
    void ReadValue(T& value);
    template <class T>
    bool WriteRecordFields(const T& record);
    template <class T>
    void ReadRecordFields(T& record);
    template <class V>
    void ReadElements(V& vector, int32_t count);

    bool Grow(int64_t newSize);
    [[noreturn]] void ThrowPastEnd(int64_t n) const;
    [[noreturn]] static void ThrowNotMember(std::string_view enumName, uint64_t value);

    // Member indices of an enumeration list, one byte each: a table load per element, and the
    // membership check folded into one test at the end.
    template <class E, class List>
    static void WriteEnumIndices(uint8_t* p, const List& value) {
        // An index is 0 or more and a non-member gives -1, whose sign bit survives the |=: 2, -1,
        // 5 fold to -1, so bad < 0 after the loop means at least one element was no member. The
        // test raw < 256 keeps larger values out of the table.
        int bad = 0;
        for (size_t i = 0; i < value.size(); ++i) {
            const uint64_t raw = EnumRawValue(value[i]);
            const int index = raw < 256 ? Detail::SortedEnum<E>::IndexByValue[raw] : -1;
            bad |= index;
            p[i] = static_cast<uint8_t>(index);
        }
        if (bad < 0) [[unlikely]] {
            // The slow pass finds the first offender for the message. The bytes written above lie
            // beyond the cursor, since the callers advance it after this method returns and the
            // throw skips that.
            for (const E v : value) {
                if (!EnumIndexOf(v)) {
                    ThrowNotMember(EnumTraits<E>::FullName, EnumRawValue(v));
                }
            }
        }
    }
    [[noreturn]] static void ThrowBadIndex(std::string_view enumName, size_t index);
    void Wrap(uint8_t* data, int64_t size, int64_t offset, int64_t length, bool readOnly);

    std::vector<uint8_t> _owned;  // the buffer when this serializer owns it
    uint8_t* _data = nullptr;
    int64_t _size = 0;  // size of the whole buffer
    // Start of the window in the buffer; reads end at _offset + _length.
    int32_t _offset = 0;
    // Length of the window, not its end. In a growable serializer the offset is 0 and Grow keeps
    // this equal to _size.
    int32_t _length = 0;
    // Index into _data, counted from the start of the buffer and not of the window. CopyData
    // relies on that.
    int32_t _position = 0;
    int64_t _writeEnd = -1;  // puts need newSize <= _writeEnd; -1 for a read-only view
    bool _resizable = false;
};

// ---- template implementation ------------------------------------------------------------------

inline bool ObjectRef::SerializeInto(Serializer& serializer) const {
    if (_write) {
        return _write(serializer, _object);
    }
    return serializer.SerializeData(_text);
}

template <class T>
bool ObjectRef::WriteThunk(Serializer& serializer, const void* object) {
    // The cast is valid because the constructor stored the thunk made for the very type of the
    // object it points to.
    return serializer.SerializeData(*static_cast<const T*>(object));
}

template <class T>
bool Serializer::PutNumberArray(std::span<const T> values) {
    // More than 65535 elements would be cut to 16 bits by the cast below: 65536 would be written
    // as 0.
    if (values.size() > 0xFFFF) {
        return false;
    }
    // One check covers count and elements: three int32_t values need 2 + 3 * 4 = 14 bytes. If they
    // do not fit, nothing is written.
    const int64_t end = static_cast<int64_t>(_position) + 2 + static_cast<int64_t>(values.size() * sizeof(T));
    if (!ResizeIfNeed(end)) {
        return false;
    }
    uint8_t* p = _data + _position;
    FastBitConverter::StoreUnchecked<uint16_t>(p, static_cast<uint16_t>(values.size()));
    p += 2;
    for (const T v : values) {
        FastBitConverter::StoreUnchecked(p, ToBits(v));
        p += sizeof(T);
    }
    _position = static_cast<int32_t>(end);
    return true;
}

template <class T>
std::vector<T> Serializer::GetNumberArray() {
    // Passing sizeof(T) makes the count check cover all the bytes the loop reads, so no element
    // needs its own.
    const size_t count = GetArrayCount16(sizeof(T));
    std::vector<T> result(count);
    const uint8_t* p = _data + _position;
    for (size_t i = 0; i < count; ++i, p += sizeof(T)) {
        result[i] = FromBits<T>(p);
    }
    _position += static_cast<int32_t>(count * sizeof(T));
    return result;
}

template <Serializable T>
bool Serializer::SerializeData(const T& value) {
    if constexpr (SerializableRecord<T>) {
        try {
            return WriteRecordFields(value);
        } catch (const SerializerException&) {
            // An error that already is a SerializerException passes on as it is; wrapping it again
            // would bury its object name.
            throw;
        } catch (const std::exception& e) {
            // The message is kept, ObjectNameOf adds which record was being written, and
            // current_exception keeps the original error with its type. Values that are no records
            // skip this and let their errors through.
            throw SerializerException(e.what(), ObjectNameOf(value), std::current_exception());
        }
    } else {
        return WriteValue(value);
    }
}

template <class T>
bool Serializer::WriteRecordFields(const T& record) {
    if constexpr (Detail::FastWritable<T>) {
        // Two passes, first measuring and then writing, replace a room check per value. The limit
        // keeps size within the int32_t cast below; the sum with _position is left to
        // ResizeIfNeed, which refuses more than the buffer can be.
        const int64_t size = Detail::WireSize(record);
        if (size <= INT32_MAX && ResizeIfNeed(static_cast<int64_t>(_position) + size)) [[likely]] {
            // An error (a value that is no enumeration member) leaves the cursor unmoved.
            WriteUnchecked(_data + _position, record);
            _position += static_cast<int32_t>(size);
            return true;
        }
    }
    // No room for the whole record: field by field, stopping at the first that does not fit.
    return ForEachOrderedField<T>([&](const auto& field) { return SerializeField(record, field); });
}

template <class T>
uint8_t* Serializer::WriteUnchecked(uint8_t* p, const T& value) {
    if constexpr (std::is_same_v<T, std::string> || IsOptionalTextV<T>) {
        // An absent text and an empty one both become a bare count of 0, so the difference is lost
        // on the wire.
        const std::string_view text = [&] {
            if constexpr (IsOptionalTextV<T>) {
                return value ? std::string_view(*value) : std::string_view();
            } else {
                return std::string_view(value);
            }
        }();
        FastBitConverter::StoreUnchecked<uint32_t>(p, static_cast<uint32_t>(text.size()));
        if (!text.empty()) {
            std::memcpy(p + 4, text.data(), text.size());
        }
        return p + 4 + text.size();
    } else if constexpr (std::is_same_v<T, DateTime>) {
        FastBitConverter::StoreUnchecked<uint64_t>(p, static_cast<uint64_t>(value.Ticks));
        return p + 8;
    } else if constexpr (SerializableEnum<T>) {
        // The member's index is written instead of its numeric value, so a member takes one byte
        // whatever its value. The throw comes before the caller has moved the cursor.
        const auto index = EnumIndexOf(value);
        if (!index) [[unlikely]] {
            ThrowNotMember(EnumTraits<T>::FullName, EnumRawValue(value));
        }
        *p = static_cast<uint8_t>(*index);
        return p + 1;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
        FastBitConverter::StoreUnchecked(p, ToBits(value));
        return p + sizeof(T);
    } else if constexpr (IsOptionalVectorV<T>) {
        // An absent array and a present but empty one give the same four zero bytes. ReadValue and
        // ReadFast turn both into an absent one.
        if (!value) {
            FastBitConverter::StoreUnchecked<uint32_t>(p, 0);
            return p + 4;
        }
        return WriteUnchecked(p, *value);
    } else if constexpr (IsVectorV<T>) {
        using E = typename T::value_type;
        FastBitConverter::StoreUnchecked<uint32_t>(p, static_cast<uint32_t>(value.size()));
        p += 4;
        // For integers the vector's memory is the wire format when the host is little-endian, or
        // when elements are single bytes, so one copy does. Floating-point elements take the loop
        // at the end, through ToBits. Bool cannot occur here, as IsFastWritable excludes it.
        if constexpr (std::is_integral_v<E> &&
                      (sizeof(E) == 1 || std::endian::native == std::endian::little)) {
            if (!value.empty()) {
                std::memcpy(p, value.data(), value.size() * sizeof(E));
            }
            return p + value.size() * sizeof(E);
        } else if constexpr (SerializableEnum<E>) {
            // IndexByValue is looked up with raw values below 256, so it serves enumerations with
            // SmallValues; the others go through EnumIndexOf one element at a time.
            if constexpr (!Detail::SortedEnum<E>::SmallValues) {
                for (const E v : value) {
                    p = WriteUnchecked(p, v);
                }
                return p;
            }
            WriteEnumIndices<E>(p, value);
            return p + value.size();
        } else {
            for (const auto& element : value) {
                p = WriteUnchecked(p, element);
            }
            return p;
        }
    } else {
        // Nested records are written inline, without a marker or length, and their fields are in
        // their own sorted order.
        return WriteUncheckedRecord(p, value, std::make_index_sequence<FieldCount<T>>{});
    }
}

template <class T>
bool Serializer::WriteValue(const T& value) {
    // These types match a Put overload exactly, so the overload alone fixes the width on the wire:
    // an int16_t takes 2 bytes, an int64_t 8.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char16_t> || std::is_same_v<T, uint8_t> ||
                  std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                  std::is_same_v<T, double> || std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
        return Put(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        return Put(std::string_view(value));
    } else if constexpr (IsOptionalTextV<T>) {
        return value ? Put(std::string_view(*value)) : Put(int32_t{0});
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return Put(value.Ticks);
    } else if constexpr (SerializableEnum<T>) {
        const auto index = EnumIndexOf(value);
        if (!index) [[unlikely]] {
            ThrowNotMember(EnumTraits<T>::FullName, EnumRawValue(value));
        }
        return PutUnsigned<uint8_t>(static_cast<uint8_t>(*index));
    } else if constexpr (IsOptionalVectorV<T>) {
        return value ? WriteValue(*value) : Put(int32_t{0});
    } else if constexpr (IsVectorV<T>) {
        using E = typename T::value_type;
        // The count on the wire is an int32_t, and readers refuse a negative one for a list, so a
        // larger size must not be cast.
        if (value.size() > static_cast<size_t>(INT32_MAX)) {
            throw std::length_error("collection too large to encode");
        }
        const auto count = static_cast<int32_t>(value.size());
        if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>) {
            // Fixed-size elements: one room check for the whole collection when it fits.
            const int64_t end =
                static_cast<int64_t>(_position) + 4 + static_cast<int64_t>(value.size() * sizeof(E));
            // If the whole collection does not fit, control drops to the count and the element
            // loop at the end, which stops at the first put that is refused.
            if (ResizeIfNeed(end)) {
                uint8_t* p = _data + _position;
                FastBitConverter::StoreUnchecked<uint32_t>(p, static_cast<uint32_t>(count));
                p += 4;
                if constexpr (sizeof(E) == 1 || std::endian::native == std::endian::little) {
                    if constexpr (std::is_integral_v<E>) {
                        if (!value.empty()) {
                            std::memcpy(p, value.data(), value.size() * sizeof(E));
                        }
                    } else {
                        for (const E v : value) {
                            FastBitConverter::StoreUnchecked(p, ToBits(v));
                            p += sizeof(E);
                        }
                    }
                } else {
                    for (const E v : value) {
                        FastBitConverter::StoreUnchecked(p, ToBits(v));
                        p += sizeof(E);
                    }
                }
                _position = static_cast<int32_t>(end);
                return true;
            }
        }
        if (!Put(count)) {
            return false;
        }
        if constexpr (SerializableEnum<E>) {
            if constexpr (Detail::SortedEnum<E>::SmallValues) {
                // Enumeration lists (the accessory states) are common: one room check, one table
                // load per element, and the membership check folded into one test at the end.
                if (ResizeIfNeed(static_cast<int64_t>(_position) + count)) {
                    // _data is read again, as ResizeIfNeed may just have moved the block. The
                    // count in front was put separately, so the cursor already stands at the first
                    // element.
                    uint8_t* p = _data + _position;
                    WriteEnumIndices<E>(p, value);
                    _position += count;
                    return true;
                }
            }
            // Enumerations with larger values: one room check, a search per element.
            if (ResizeIfNeed(static_cast<int64_t>(_position) + count)) {
                uint8_t* p = _data + _position;
                for (const E v : value) {
                    const auto index = EnumIndexOf(v);
                    if (!index) [[unlikely]] {
                        ThrowNotMember(EnumTraits<E>::FullName, EnumRawValue(v));
                    }
                    *p++ = static_cast<uint8_t>(*index);
                }
                _position += count;
                return true;
            }
        }
        for (const auto& element : value) {
            // For std::vector<bool> an element may be a proxy or a temporary; the cast makes sure
            // that WriteValue is instantiated for bool.
            if (!WriteValue(static_cast<const E&>(element))) {
                return false;
            }
        }
        return true;
    } else if constexpr (IsMapV<T>) {
        if (value.size() > static_cast<size_t>(INT32_MAX)) {
            throw std::length_error("dictionary too large to encode");
        }
        if (!Put(static_cast<int32_t>(value.size()))) {
            return false;
        }
        // Pairs are written in the container's own order, key before value. A std::map gives its
        // sorted order; a std::unordered_map gives no fixed order, so equal maps can yield
        // different bytes.
        for (const auto& [key, mapped] : value) {
            if (!WriteValue(key) || !WriteValue(mapped)) {
                return false;
            }
        }
        return true;
    } else if constexpr (SerializableRecord<T>) {
        return WriteRecordFields(value);
    } else {
        static_assert(sizeof(T) == 0, "this type has no encoding");
    }
}

template <class V>
void Serializer::ReadElements(V& vector, int32_t count) {
    using E = typename V::value_type;
    vector.clear();
    if constexpr (std::is_arithmetic_v<E> && !std::is_same_v<E, bool>) {
        // Multiplied in 64 bits, as 600 million elements of 8 bytes exceed int32_t. The check
        // frees the copy or loop below from further tests and comes before resize, so a short
        // buffer allocates nothing.
        Require(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(E)));
        vector.resize(static_cast<size_t>(count));
        const uint8_t* p = _data + _position;
        if constexpr (std::is_integral_v<E> &&
                      (sizeof(E) == 1 || std::endian::native == std::endian::little)) {
            if (count > 0) {
                std::memcpy(vector.data(), p, static_cast<size_t>(count) * sizeof(E));
            }
        } else {
            for (int32_t i = 0; i < count; ++i, p += sizeof(E)) {
                vector[static_cast<size_t>(i)] = FromBits<E>(p);
            }
        }
        _position += static_cast<int32_t>(static_cast<size_t>(count) * sizeof(E));
    } else if constexpr (SerializableEnum<E>) {
        Require(count);
        vector.resize(static_cast<size_t>(count));
        const uint8_t* p = _data + _position;
        bool bad = false;
        for (int32_t i = 0; i < count; ++i) {
            // The table is read before the verdict is known, so ValueByIndex has to hold an entry
            // for every byte value. Collecting the verdict in bad leaves the loop without a
            // branch.
            bad |= p[i] >= Detail::SortedEnum<E>::Count;
            vector[static_cast<size_t>(i)] = Detail::SortedEnum<E>::ValueByIndex[p[i]];
        }
        if (!bad) [[likely]] {
            _position += count;
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            const auto member = EnumFromIndex<E>(p[i]);
            if (!member) [[unlikely]] {
                // Puts the cursor on the offending byte before throwing; with bytes 0, 1, 9 and
                // three members it moves on by 2 and reports 9.
                _position += i;
                ThrowBadIndex(EnumTraits<E>::FullName, p[i]);
            }
            vector[static_cast<size_t>(i)] = *member;
        }
        _position += count;
    } else if constexpr (std::is_same_v<E, bool>) {
        vector.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            vector.push_back(GetBool());
        }
    } else {
        // After the clear above, resize creates fresh elements, so nothing of the vector's former
        // contents shows through in fields that a read leaves alone.
        vector.resize(static_cast<size_t>(count));
        for (auto& element : vector) {
            ReadValue(element);
        }
    }
}

template <class T>
void Serializer::ReadValue(T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = GetBool();
    } else if constexpr (std::is_same_v<T, char16_t>) {
        value = GetChar();
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        value = GetByte();
    } else if constexpr (std::is_same_v<T, int16_t>) {
        value = GetShort();
    } else if constexpr (std::is_same_v<T, int32_t>) {
        value = GetInt();
    } else if constexpr (std::is_same_v<T, float>) {
        value = GetFloat();
    } else if constexpr (std::is_same_v<T, double>) {
        value = GetDouble();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        value = GetLong();
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        value = GetULong();
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = GetString();
    } else if constexpr (IsOptionalTextV<T>) {
        value = GetString();  // a text read back is never absent
    } else if constexpr (std::is_same_v<T, DateTime>) {
        value = DateTime(GetLong());  // checks the tick range
    } else if constexpr (SerializableEnum<T>) {
        const uint8_t index = GetByte();
        const auto member = EnumFromIndex<T>(index);
        if (!member) [[unlikely]] {
            ThrowBadIndex(EnumTraits<T>::FullName, index);
        }
        value = *member;
    } else if constexpr (IsOptionalVectorV<T>) {
        using Vec = typename T::value_type;
        const int32_t count = GetCount32(MinWireSize<typename Vec::value_type>(), true);
        // Both 0 and a negative count stand for absence here; a list, by contrast, refuses a
        // negative count.
        if (count <= 0) {
            value.reset();
            return;
        }
        // Built aside and moved in at the end, so a failure part way leaves value as it was.
        Vec elements;
        ReadElements(elements, count);
        value = std::move(elements);
    } else if constexpr (IsVectorV<T>) {
        const int32_t count = GetCount32(MinWireSize<typename T::value_type>(), false);
        ReadElements(value, count);
    } else if constexpr (IsMapV<T>) {
        // The smallest pair bounds the count: with int32_t keys and text values it takes 4 + 4 = 8
        // bytes, so 24 bytes left allow at most 3 pairs.
        const int32_t count =
            GetCount32(MinWireSize<typename T::key_type>() + MinWireSize<typename T::mapped_type>(), false);
        value.clear();
        for (int32_t i = 0; i < count; ++i) {
            typename T::key_type key{};
            typename T::mapped_type mapped{};
            ReadValue(key);
            ReadValue(mapped);
            // When a key occurs twice in the data, the later pair wins.
            value.insert_or_assign(std::move(key), std::move(mapped));
        }
    } else if constexpr (SerializableRecord<T>) {
        // An array field with count 0 is left untouched, so the record must start from its
        // constructor and not from what the caller had in it.
        value = T{};
        ReadRecordFields(value);
    } else {
        static_assert(sizeof(T) == 0, "this type has no encoding");
    }
}

template <class T>
void Serializer::ReadRecordFields(T& record) {
    if constexpr (Detail::FastWritable<T>) {
        const int64_t end = static_cast<int64_t>(_offset) + _length;
        // A cursor beyond the window would make the pointer range negative, so it is left to the
        // walk below, where the first Require throws.
        if (_position <= end) {
            const uint8_t* p = _data + _position;
            try {
                ReadFast(p, _data + end, record);
            } catch (...) {
                // p was passed by reference and shows how far the read got. Copying it back on
                // both paths keeps the cursor in step, so after an error it stands near the value
                // that failed rather than at the record's start.
                _position = static_cast<int32_t>(p - _data);
                throw;
            }
            _position = static_cast<int32_t>(p - _data);
            return;
        }
    }
    ForEachOrderedField<T>([&](const auto& field) {
        DeserializeField(record, field);
        return true;
    });
}

template <class V>
void Serializer::ReadFastElements(const uint8_t*& p, const uint8_t* end, V& vector, int32_t count) {
    using E = typename V::value_type;
    const auto n = static_cast<size_t>(count);
    if constexpr (std::is_arithmetic_v<E>) {
        if (static_cast<int64_t>(n * sizeof(E)) > end - p) {
            ThrowShort(static_cast<int64_t>(n * sizeof(E)), end - p);
        }
        vector.resize(n);
        if constexpr (std::is_integral_v<E> &&
                      (sizeof(E) == 1 || std::endian::native == std::endian::little)) {
            if (n > 0) {
                std::memcpy(vector.data(), p, n * sizeof(E));
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                vector[i] = FromBits<E>(p + i * sizeof(E));
            }
        }
        p += n * sizeof(E);
    } else if constexpr (SerializableEnum<E>) {
        if (static_cast<int64_t>(n) > end - p) {
            ThrowShort(static_cast<int64_t>(n), end - p);
        }
        // No clear is needed first, because the loop overwrites every element; the branch for
        // records and texts below does clear.
        vector.resize(n);
        bool bad = false;
        for (size_t i = 0; i < n; ++i) {
            bad |= p[i] >= Detail::SortedEnum<E>::Count;
            vector[i] = Detail::SortedEnum<E>::ValueByIndex[p[i]];
        }
        if (bad) [[unlikely]] {
            for (size_t i = 0; i < n; ++i) {
                if (p[i] >= Detail::SortedEnum<E>::Count) {
                    // Moves p to the offending byte, so that p[0] is the value to report and
                    // ReadRecordFields leaves the cursor there. The loop ends here, since
                    // ThrowBadIndex does not return.
                    p += i;
                    ThrowBadIndex(EnumTraits<E>::FullName, p[0]);
                }
            }
        }
        p += n;
    } else {
        // clear before resize makes the elements fresh: ReadFast does not reset a record itself,
        // so an old element would keep its array contents when the count read is 0.
        vector.clear();
        vector.resize(n);
        for (auto& element : vector) {
            ReadFast(p, end, element);
        }
    }
}

template <class T>
void Serializer::ReadFast(const uint8_t*& p, const uint8_t* end, T& value) {
    auto need = [&](int64_t n) {
        // Compares with the distance left instead of forming p + n, which could point past the
        // buffer and is undefined there.
        if (n > end - p) [[unlikely]] {
            ThrowShort(n, end - p);
        }
    };
    if constexpr (std::is_same_v<T, bool>) {
        need(1);
        value = *p++ != 0;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
        need(sizeof(T));
        value = FromBits<T>(p);
        p += sizeof(T);
    } else if constexpr (std::is_same_v<T, std::string> || IsOptionalTextV<T>) {
        need(4);
        // Read as signed, so FFFFFFFF is -1 and gives an empty text like 0, the same as GetString.
        const auto n = static_cast<int32_t>(FastBitConverter::LoadUnchecked<uint32_t>(p));
        p += 4;
        if (n <= 0) {
            value = std::string();
            return;
        }
        need(n);
        if constexpr (IsOptionalTextV<T>) {
            DecodeTextInto(value.emplace(), p, static_cast<size_t>(n));
        } else {
            DecodeTextInto(value, p, static_cast<size_t>(n));
        }
        p += n;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        need(8);
        value = DateTime(static_cast<int64_t>(FastBitConverter::LoadUnchecked<uint64_t>(p)));
        p += 8;
    } else if constexpr (SerializableEnum<T>) {
        need(1);
        // p moves on after the check, so a bad index leaves it on that byte.
        const auto member = EnumFromIndex<T>(*p);
        if (!member) [[unlikely]] {
            ThrowBadIndex(EnumTraits<T>::FullName, *p);
        }
        value = *member;
        ++p;
    } else if constexpr (IsOptionalVectorV<T>) {
        using Vec = typename T::value_type;
        const int32_t count = ReadFastCount(p, end, MinWireSize<typename Vec::value_type>(), true);
        if (count <= 0) {
            value.reset();
            return;
        }
        Vec elements;
        ReadFastElements(p, end, elements, count);
        value = std::move(elements);
    } else if constexpr (IsVectorV<T>) {
        // Argument order does not matter: p is taken by reference, and ReadFastCount has moved it
        // past the count before ReadFastElements starts to run.
        ReadFastElements(p, end, value, ReadFastCount(p, end, MinWireSize<typename T::value_type>(), false));
    } else {
        // The caller hands in a freshly constructed record.
        ReadFastRecord(p, end, value, std::make_index_sequence<FieldCount<T>>{});
    }
}

template <class T, class F>
void Serializer::ReadFastField(const uint8_t*& p, const uint8_t* end, T& record, const F& field) {
    using M = typename F::ValueType;
    M& target = field.Get(static_cast<typename F::OwnerType&>(record));
    if constexpr (IsVectorV<M>) {
        if (field.Kind == FieldKind::Array) {
            // An array with no elements leaves the field as the constructor set it.
            const int32_t count = ReadFastCount(p, end, MinWireSize<typename M::value_type>(), true);
            if (count > 0) {
                M elements;
                ReadFastElements(p, end, elements, count);
                target = std::move(elements);
            }
            return;
        }
    }
    if constexpr (SerializableRecord<M>) {
        target = M{};  // a nested record starts from its constructor
    }
    ReadFast(p, end, target);
}

template <class Obj, class Owner, class M>
void Serializer::DeserializeField(Obj& obj, const FieldInfo<Owner, M>& field) {
    M& target = field.Get(static_cast<Owner&>(obj));
    if constexpr (IsVectorV<M> || IsOptionalVectorV<M>) {
        if (field.Kind == FieldKind::Array) {
            // An array with no elements leaves the field as the record's constructor set it.
            const int32_t count = [&] {
                // M is a vector in one case and an optional vector in the other, so the element
                // type lies one value_type deeper.
                if constexpr (IsVectorV<M>) {
                    return GetCount32(MinWireSize<typename M::value_type>(), true);
                } else {
                    return GetCount32(MinWireSize<typename M::value_type::value_type>(), true);
                }
            }();
            if (count <= 0) {
                return;
            }
            if constexpr (IsVectorV<M>) {
                M elements;
                ReadElements(elements, count);
                target = std::move(elements);
            } else {
                typename M::value_type elements;
                ReadElements(elements, count);
                target = std::move(elements);
            }
            return;
        }
    }
    ReadValue(target);
}

template <Serializable T>
bool Serializer::DeserializeData(T& result) {
    if constexpr (SerializableRecord<T>) {
        T instance;  // the parameterless constructor; every field is read below
        try {
            // Without listeners the read may take the fast route; ReadFast raises no events, so
            // with listeners the fields are walked here instead.
            if (OnClassFieldDeserialized.Empty()) {
                ReadRecordFields(instance);
            } else {
                // One snapshot serves the whole read, so the events of one record go to the same
                // set of listeners. A std::exception from a listener ends in the catch below and
                // is wrapped like a read error.
                const auto listeners = OnClassFieldDeserialized.Snapshot();
                auto raise = [&](std::string_view name) {
                    for (const auto& entry : *listeners) {
                        entry.second(name);
                    }
                };
                // The names are announced twice: first the whole list, then each again right
                // before its field is read. For fields Id and Name the listeners get Id, Name, Id,
                // Name. Fields inside nested records are not announced.
                for (const std::string_view name : GetOrderedFields<T>()) {
                    raise(name);
                }
                ForEachOrderedField<T>([&](const auto& field) {
                    raise(field.Name);
                    DeserializeField(instance, field);
                    return true;
                });
            }
        } catch (const std::exception& e) {
            // ObjectNameOf sees the record as far as it was read, so a ToString() has to cope with
            // fields still at their initial values.
            throw SerializerException(e.what(), ObjectNameOf(instance), std::current_exception());
        }
        // Reached with every field read; until then result has not been touched.
        result = std::move(instance);
        return true;
    } else {
        try {
            T value{};
            ReadValue(value);
            result = std::move(value);
        } catch (const std::exception& e) {
            // A value that is no record has no name to report, so the object name is empty.
            throw SerializerException(e.what(), std::string(), std::current_exception());
        }
        return true;
    }
}

}  // namespace Vantorel::Serialization
