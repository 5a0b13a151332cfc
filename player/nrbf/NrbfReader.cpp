// Reading MS-NRBF streams into the document model of Nrbf.h.
//
// The stream is untrusted: every count is checked against the bytes left before it sizes
// anything, inline nesting is bounded, and each object id may be defined once.
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "net/Vantorel.Serialization/Utf8.h"
#include "player/nrbf/Nrbf.h"

namespace Wispmarsh::Nrbf {

namespace {

namespace Utf8 = Vantorel::Serialization::Utf8;

// Decodes a stream in one forward pass over a byte span, moving a single cursor and filling the
// Document as it goes. Run checks the header, then hands top-level records to ReadObjectRecord
// until MessageEnd. That method reads members and elements through ReadValueRecord, which calls
// back into it for inline objects, so the call stack mirrors the nesting in the stream. Libraries
// and class metadata have to be defined before they are used, while object references may point
// forward and are checked once the stream has been read. A refusal throws through Fail, so no
// partial document gets out.
constexpr int64_t kMaxDateTimeTicks = 3'155'378'975'999'999'999;

// Which value records may stand for a member or element of a given type.
enum Accept : unsigned {
    kNull = 1,
    kRef = 2,
    kString = 4,
    kClass = 8,
    kArray = 16,
    kPrimitiveTyped = 32,
    // Kept out of kAny because a run of nulls fills several slots at once, which only an array can
    // take. ReadElements adds this bit itself.
    kNullRun = 64,
    kAny = kNull | kRef | kString | kClass | kArray | kPrimitiveTyped,
};

// Maps a declared type to the records that may stand for it. A member declared String, for
// example, takes a null, a reference or an inline string, and a class record there is refused.
unsigned AcceptFor(BinaryType t) {
    switch (t) {
        case BinaryType::String:
            return kNull | kRef | kString;
        case BinaryType::Object:
            return kAny;
        case BinaryType::SystemClass:
        case BinaryType::Class:
            return kNull | kRef | kClass;
        case BinaryType::ObjectArray:
        case BinaryType::StringArray:
        case BinaryType::PrimitiveArray:
            return kNull | kRef | kArray;
        case BinaryType::Primitive:
            break;
    }
    // Primitive values are written bare, with no record around them, so no record is acceptable.
    // Callers test for Primitive first and go to ReadPrimitive instead.
    return 0;
}

// Gate for type bytes taken from the stream. It turns away None, Null, String and numbers outside
// the enumeration, such as the gap at 4, so that ReadPrimitive and MinPrimitiveSize get only types
// that have an encoding.
bool IsValuePrimitive(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::Char:
        case PrimitiveType::Decimal:
        case PrimitiveType::Double:
        case PrimitiveType::Int16:
        case PrimitiveType::Int32:
        case PrimitiveType::Int64:
        case PrimitiveType::SByte:
        case PrimitiveType::Single:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
        case PrimitiveType::UInt16:
        case PrimitiveType::UInt32:
        case PrimitiveType::UInt64:
            return true;
        default:
            return false;
    }
}

// Smallest encoded size of one untyped primitive value.
size_t MinPrimitiveSize(PrimitiveType t) {
    switch (t) {
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        // A lower bound for the rest: Boolean, Byte and SByte take exactly one byte, while Char
        // and Decimal take one or more. The result must stay above zero because ReadElements
        // divides by it.
        default:
            return 1;
    }
}

// Holds the state of one read: the cursor, the running totals checked against the limits, and the
// document being built. An instance serves for a single Run, since Run moves the document out and
// does not reset the cursor.
class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const ReadLimits& limits) : _bytes(bytes), _limits(limits) {}

    Document Run() {
        if (_bytes.size() > _limits.maxBytes) {
            Fail("stream of " + std::to_string(_bytes.size()) + " bytes is larger than the limit of " +
                 std::to_string(_limits.maxBytes));
        }
        if (_bytes.empty()) {
            Fail("empty stream");
        }
        if (U8() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            Fail("stream does not start with a SerializationHeaderRecord");
        }
        _doc.rootId = I32();
        I32();  // header id: not used by this format's readers
        const int32_t major = I32();
        const int32_t minor = I32();
        if (major != 1 || minor != 0) {
            Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        }
        // Only MessageEnd leaves this loop normally. A stream cut off before it fails in U8,
        // because there is no byte left for the next record type.
        for (;;) {
            const size_t at = _pos;
            const auto type = static_cast<RecordType>(U8());
            if (type == RecordType::MessageEnd) {
                break;
            }
            if (type == RecordType::BinaryLibrary) {
                ReadLibrary();
                continue;
            }
            if (!IsObjectRecord(type)) {
                // Fail reports the cursor, so it is put back on the record's type byte to make the
                // message name the start of the offending record.
                _pos = at;
                Fail("record type " + std::to_string(static_cast<int>(type)) +
                     " cannot stand at the top level");
            }
            ReadObjectRecord(type, at);
        }
        if (_pos != _bytes.size()) {
            Fail(std::to_string(_bytes.size() - _pos) + " bytes after MessageEnd");
        }
        if (!_doc.objects.contains(_doc.rootId)) {
            Fail("root object " + std::to_string(_doc.rootId) + " is not in the stream");
        }
        // This has to wait until the end: a reference may name an object whose record comes later
        // in the stream, and cycles are possible, so a missing id can't be told from a forward one
        // any earlier.
        for (int32_t id : _references) {
            if (!_doc.objects.contains(id)) {
                Fail("reference to object " + std::to_string(id) + ", which the stream does not define");
            }
        }
        return std::move(_doc);
    }

private:
    // The one way errors leave the reader. The offset is wherever the cursor stands, so a method
    // that has already read past the bad byte moves back first when it wants that byte named.
    [[noreturn]] void Fail(const std::string& what) const {
        throw FormatError("NRBF: " + what + " (at byte " + std::to_string(_pos) + ")");
    }

    // The subtraction can't wrap, because the cursor moves forward only over bytes already checked
    // to be there and so never passes the end.
    size_t Left() const { return _bytes.size() - _pos; }
    void Need(size_t n) const {
        if (Left() < n) {
            Fail("stream ends early: " + std::to_string(n) + " bytes needed, " + std::to_string(Left()) +
                 " left");
        }
    }
    uint8_t U8() {
        Need(1);
        return _bytes[_pos++];
    }
    // Assembles n bytes, at most 8, lowest first, independent of the host's byte order. The bytes
    // 2C 01 give 0x2C + (0x01 << 8) = 300. The cursor moves only after Need has accepted the whole
    // width.
    uint64_t LittleEndian(size_t n) {
        Need(n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v |= uint64_t{_bytes[_pos + i]} << (8 * i);
        }
        _pos += n;
        return v;
    }
    // Goes through uint32_t so that the top bit becomes the sign: FE FF FF FF reads as -2.
    int32_t I32() { return static_cast<int32_t>(static_cast<uint32_t>(LittleEndian(4))); }

    // A count read from the stream: non-negative and, at `minBytesEach` per entry, within the
    // bytes left.
    size_t Count(const char* what, size_t minBytesEach) {
        const int32_t n = I32();
        if (n < 0) {
            Fail(std::string("negative ") + what + " " + std::to_string(n));
        }
        // Dividing the bytes left avoids a product that could overflow. With 10 bytes left and 1
        // byte per entry, a count of 11 is refused. A minimum of 0 skips this test, and the caller
        // must then bound the count itself.
        if (minBytesEach > 0 && static_cast<size_t>(n) > Left() / minBytesEach) {
            Fail(std::string(what) + " " + std::to_string(n) + " is more than the stream can hold");
        }
        return static_cast<size_t>(n);
    }

    // Charges members or elements to the total for the whole document. Call it before reserving
    // memory for them, so that the limit also caps the allocation.
    void Spend(size_t elements) {
        // The running total never exceeds the limit, so the subtraction can't wrap, whereas adding
        // first could. With a limit of 262144 and 262000 spent, 144 more fit and 145 are refused.
        if (elements > _limits.maxTotalElements - _elements) {
            Fail("more than " + std::to_string(_limits.maxTotalElements) + " members and elements");
        }
        _elements += elements;
    }

    // The length comes in groups of 7 bits, lowest first, and a set high bit means another byte
    // follows. AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300. It counts bytes, not characters.
    std::string LengthPrefixedString() {
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            const uint8_t b = U8();
            // Four bytes have supplied 28 bits, so the fifth may add only 3 more. The test also
            // refuses a fifth byte with its high bit set, which ends the loop after five bytes at
            // most and keeps the shift below 32.
            if (i == 4 && b > 0x07) {
                Fail("string length does not fit 31 bits");
            }
            length |= uint32_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80) == 0) {
                break;
            }
        }
        // Checked before the string is built, so a huge claimed length allocates nothing.
        if (length > Left()) {
            Fail("string of " + std::to_string(length) + " bytes, only " + std::to_string(Left()) + " left");
        }
        std::string s(reinterpret_cast<const char*>(_bytes.data() + _pos), length);
        _pos += length;
        if (!Utf8::IsValid(s)) {
            Fail("string is not valid UTF-8");
        }
        return s;
    }

    // Reads one bare value, whose type is already known from the member, the array or a type byte
    // before it. Signed types are widened through int64_t so that the sign fills all 64 bits: an
    // SByte byte FF becomes -1, not 255.
    Primitive ReadPrimitive(PrimitiveType t) {
        Primitive p;
        p.type = t;
        switch (t) {
            case PrimitiveType::Boolean: {
                const uint8_t b = U8();
                if (b > 1) {
                    Fail("boolean byte " + std::to_string(b));
                }
                p.bits = b;
                break;
            }
            case PrimitiveType::Byte:
                p.bits = U8();
                break;
            case PrimitiveType::SByte:
                p.bits = static_cast<uint64_t>(int64_t{static_cast<int8_t>(U8())});
                break;
            case PrimitiveType::Int16:
                p.bits = static_cast<uint64_t>(int64_t{static_cast<int16_t>(LittleEndian(2))});
                break;
            case PrimitiveType::UInt16:
                p.bits = LittleEndian(2);
                break;
            case PrimitiveType::Int32:
                p.bits = static_cast<uint64_t>(int64_t{static_cast<int32_t>(LittleEndian(4))});
                break;
            case PrimitiveType::UInt32:
            case PrimitiveType::Single:
                p.bits = LittleEndian(4);
                break;
            case PrimitiveType::Int64:
            case PrimitiveType::UInt64:
            case PrimitiveType::Double:
            case PrimitiveType::TimeSpan:
                p.bits = LittleEndian(8);
                break;
            case PrimitiveType::DateTime: {
                p.bits = LittleEndian(8);
                // Masks off the two kind bits and compares only the ticks. The limit is the last
                // 100-nanosecond tick of the year 9999; the kind stays in the stored bits
                // unchecked.
                if (static_cast<int64_t>(p.bits & ((uint64_t{1} << 62) - 1)) > kMaxDateTimeTicks) {
                    Fail("date-time beyond the year 9999");
                }
                break;
            }
            case PrimitiveType::Char: {
                const uint8_t first = U8();
                // The lead byte tells how many more bytes belong to the character, as a Char has
                // no length prefix. For E2 82 AC, E2 asks for two more, and the three bytes decode
                // to U+20AC.
                const size_t extra = first < 0x80 ? 0 : first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
                Need(extra);
                std::string s(1, static_cast<char>(first));
                s.append(reinterpret_cast<const char*>(_bytes.data() + _pos), extra);
                _pos += extra;
                const Utf8::CodePoint c = Utf8::Decode(s, 0);
                // The decoder must consume exactly the bytes gathered from the lead byte. Any
                // other length means that the sequence is malformed.
                if (c.length != s.size()) {
                    Fail("char is not valid UTF-8");
                }
                p.bits = c.value;
                break;
            }
            case PrimitiveType::Decimal: {
                p.decimal = LengthPrefixedString();
                const bool ok = !p.decimal.empty() && p.decimal.size() <= 64 &&
                                std::all_of(p.decimal.begin(), p.decimal.end(), [](char c) {
                                    return (c >= '0' && c <= '9') || c == '-' || c == '.';
                                });
                if (!ok) {
                    Fail("decimal text is not a number");
                }
                break;
            }
            default:
                Fail("primitive type " + std::to_string(static_cast<int>(t)) + " is not a value type");
        }
        return p;
    }

    // Reads a type byte and lets through only types that have a bare encoding. On refusal the
    // cursor steps back so that the error names the type byte itself.
    PrimitiveType ReadPrimitiveType() {
        const auto t = static_cast<PrimitiveType>(U8());
        if (!IsValuePrimitive(t)) {
            --_pos;
            Fail("bad primitive type " + std::to_string(static_cast<int>(t)));
        }
        return t;
    }

    void ReadLibrary() {
        const int32_t id = I32();
        std::string name = LengthPrefixedString();
        // A second definition is refused even when the name is the same, so an id keeps one
        // meaning through the whole stream.
        if (_doc.libraries.contains(id)) {
            Fail("library id " + std::to_string(id) + " defined twice");
        }
        if (_doc.libraries.size() >= _limits.maxObjects) {
            Fail("too many libraries");
        }
        _doc.libraries.emplace(id, std::move(name));
    }

    // Reads a library id that must already be defined. Unlike object references, library ids are
    // checked at once, so the BinaryLibrary record has to come before the class or type that names
    // it.
    int32_t KnownLibrary() {
        const int32_t id = I32();
        if (!_doc.libraries.contains(id)) {
            Fail("library " + std::to_string(id) + " is used before its BinaryLibrary record");
        }
        return id;
    }

    // These are the records that carry an object id and that ReadObjectRecord can read. Nulls,
    // references and typed primitives are left out because they mean something only in the place
    // of a member or element.
    static bool IsObjectRecord(RecordType t) {
        switch (t) {
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                return true;
            default:
                return false;
        }
    }

    // Reads what follows a type code: a primitive type byte, a class name, a class name with its
    // library id, or nothing at all. Reading bytes for a code that has none would shift everything
    // after it.
    TypeInfo ReadAdditionalInfo(BinaryType t) {
        switch (t) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                return {t, ReadPrimitiveType(), {}, 0};
            case BinaryType::SystemClass:
                return {t, PrimitiveType::None, LengthPrefixedString(), 0};
            case BinaryType::Class: {
                // The name stands before the library id in the stream, so it has to be read first.
                std::string name = LengthPrefixedString();
                return {t, PrimitiveType::None, std::move(name), KnownLibrary()};
            }
            case BinaryType::String:
            case BinaryType::Object:
            case BinaryType::ObjectArray:
            case BinaryType::StringArray:
                return {t, PrimitiveType::None, {}, 0};
        }
        Fail("bad binary type " + std::to_string(static_cast<int>(t)));
    }

    BinaryType ReadBinaryType() {
        const uint8_t b = U8();
        if (b > static_cast<uint8_t>(BinaryType::PrimitiveArray)) {
            --_pos;
            Fail("bad binary type " + std::to_string(b));
        }
        return static_cast<BinaryType>(b);
    }

    // Reads the value of a member or an element that is written as a record of its own.
    Value ReadValueRecord(unsigned accept, size_t* nullRun) {
        size_t at = _pos;
        auto type = static_cast<RecordType>(U8());
        // Library records may stand right before the value that needs them. They fill no slot, so
        // they are taken in here, and `at` moves along to the record that is the actual value.
        while (type == RecordType::BinaryLibrary) {
            ReadLibrary();
            at = _pos;
            type = static_cast<RecordType>(U8());
        }
        // Puts the cursor back on the type byte of the value's record, after any libraries, and
        // fails there.
        auto refuse = [&](const char* what) {
            _pos = at;
            Fail(std::string(what) + " where this value's type does not allow it");
        };
        switch (type) {
            case RecordType::ObjectNull:
                if (!(accept & kNull)) refuse("ObjectNull");
                return Value::Null();
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                if (!(accept & kNullRun) || nullRun == nullptr) refuse("ObjectNullMultiple outside an array");
                // The short form has a one-byte count, the long form a 32-bit one. No minimum size
                // applies, since the nulls take no bytes of their own; ReadElements checks the run
                // against the slots left.
                const size_t n = type == RecordType::ObjectNullMultiple256 ? U8() : Count("null count", 0);
                // A zero has to be refused because ReadElements takes a run of 0 to mean that a
                // single value was read. It would otherwise store a null that the stream did not
                // contain.
                if (n == 0) {
                    Fail("null run of length 0");
                }
                *nullRun = n;
                return Value::Null();
            }
            case RecordType::MemberReference: {
                if (!(accept & kRef)) refuse("MemberReference");
                const int32_t id = I32();
                // Only references need a positive id. Define takes any id not yet used, so an
                // inline object may carry a negative one.
                if (id <= 0) {
                    Fail("member reference to id " + std::to_string(id) + " (must be positive)");
                }
                if (_references.size() >= _limits.maxTotalElements) {
                    Fail("too many references");
                }
                _references.push_back(id);
                return Value::Ref(id);
            }
            case RecordType::MemberPrimitiveTyped: {
                if (!(accept & kPrimitiveTyped)) refuse("MemberPrimitiveTyped");
                // The type byte is read first, by the inner call, and then the value it describes.
                return Value::Of(ReadPrimitive(ReadPrimitiveType()));
            }
            case RecordType::BinaryObjectString:
                if (!(accept & kString)) refuse("BinaryObjectString");
                // An inline object goes into the document's object map and only its id stays here,
                // as if it had been referenced. The id need not join _references, because the
                // object is already defined when the call returns.
                return Value::Ref(ReadObjectRecord(type, at));
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
                if (!(accept & kClass)) refuse("a class record");
                return Value::Ref(ReadObjectRecord(type, at));
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                if (!(accept & kArray)) refuse("an array record");
                return Value::Ref(ReadObjectRecord(type, at));
            default:
                _pos = at;
                Fail("record type " + std::to_string(static_cast<int>(type)) + " cannot stand for a value");
        }
    }

    // Adds a finished object under its id. Objects get here after their members or elements, so an
    // inline child is defined before its parent, and a child reusing the parent's id is noticed
    // when the parent arrives.
    void Define(int32_t id, Object object) {
        if (_doc.objects.size() >= _limits.maxObjects) {
            Fail("more than " + std::to_string(_limits.maxObjects) + " objects");
        }
        if (!_doc.objects.emplace(id, std::move(object)).second) {
            Fail("object id " + std::to_string(id) + " defined twice");
        }
    }

    // Reads the part that class records with metadata share: id, name and member names. The caller
    // fills in the types and the library, which differ by record type.
    ClassMetadata ReadClassInfo(int32_t& id) {
        ClassMetadata m;
        id = I32();
        m.name = LengthPrefixedString();
        // Each name takes at least its one-byte length prefix, hence the minimum of 1.
        const size_t count = Count("member count", 1);
        // Pays for the member names; ReadClassValues pays again for the values. A class with 3
        // members costs 6 on first use and 3 for each later ClassWithId.
        Spend(count);
        m.memberNames.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            m.memberNames.push_back(LengthPrefixedString());
        }
        return m;
    }

    // Fills memberTypes in step with memberNames, so that one index serves both.
    void ReadMemberTypes(ClassMetadata& m) {
        std::vector<BinaryType> types;
        Need(m.memberNames.size());
        types.reserve(m.memberNames.size());
        for (size_t i = 0; i < m.memberNames.size(); ++i) {
            types.push_back(ReadBinaryType());
        }
        m.memberTypes.reserve(types.size());
        // The stream lists the type codes of all members first and their details after that, so
        // two passes are needed. Reading each code together with its details would lose the place.
        for (BinaryType t : types) {
            m.memberTypes.push_back(ReadAdditionalInfo(t));
        }
    }

    // Reads one object whose type byte is already consumed; `at` is the offset of that byte. The
    // object has been defined when the id is returned. A throw leaves _depth raised, which doesn't
    // matter because the read is then over.
    int32_t ReadObjectRecord(RecordType type, size_t at) {
        // Counts the records currently open, strings included. With a limit of 32, the 33rd nested
        // record is refused, which bounds the recursion through ReadValueRecord.
        if (_depth >= _limits.maxDepth) {
            Fail("objects nested more than " + std::to_string(_limits.maxDepth) + " deep");
        }
        ++_depth;
        int32_t id = 0;
        switch (type) {
            case RecordType::BinaryObjectString: {
                id = I32();
                Define(id, StringObject{LengthPrefixedString()});
                break;
            }
            case RecordType::ClassWithId: {
                id = I32();
                const int32_t metadataId = I32();
                auto it = _metadata.find(metadataId);
                if (it == _metadata.end()) {
                    Fail("ClassWithId refers to class metadata " + std::to_string(metadataId) +
                         ", which no earlier class record defined");
                }
                // ReadClassValues keeps a reference to this map entry while nested records may add
                // others. That works because std::map leaves existing entries in place on
                // insertion; a container that moves its entries would break it.
                ReadClassValues(id, it->second);
                break;
            }
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: {
                ClassMetadata m = ReadClassInfo(id);
                m.systemClass = type == RecordType::SystemClassWithMembers ||
                                type == RecordType::SystemClassWithMembersAndTypes;
                m.hasMemberTypes = type == RecordType::SystemClassWithMembersAndTypes ||
                                   type == RecordType::ClassWithMembersAndTypes;
                if (m.hasMemberTypes) {
                    ReadMemberTypes(m);
                }
                // The library id follows the member types in the stream, so it can't be read
                // earlier. System classes have none.
                if (!m.systemClass) {
                    m.libraryId = KnownLibrary();
                }
                auto shared = std::make_shared<const ClassMetadata>(std::move(m));
                // Registered before the values are read, because a nested object may already reuse
                // this class. In a linked list, the second node can be an inline ClassWithId that
                // names the first node's id.
                if (!_metadata.emplace(id, shared).second) {
                    Fail("object id " + std::to_string(id) + " defined twice");
                }
                ReadClassValues(id, shared);
                break;
            }
            case RecordType::BinaryArray:
                id = ReadBinaryArray();
                break;
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                id = ReadSingleArray(type);
                break;
            default:
                _pos = at;
                Fail("record type " + std::to_string(static_cast<int>(type)) + " is not an object record");
        }
        --_depth;
        return id;
    }

    // Reads one value per member in declared order, so values[i] belongs to memberNames[i].
    // Objects of the same class share one metadata instance.
    void ReadClassValues(int32_t id, const std::shared_ptr<const ClassMetadata>& m) {
        ClassObject object;
        object.metadata = m;
        Spend(m->memberNames.size());
        object.values.reserve(m->memberNames.size());
        for (size_t i = 0; i < m->memberNames.size(); ++i) {
            if (!m->hasMemberTypes) {
                // Without declared types each value is a full record, and its own type byte is the
                // only guide, so any single-value record is accepted.
                object.values.push_back(ReadValueRecord(kAny, nullptr));
            } else if (m->memberTypes[i].binaryType == BinaryType::Primitive) {
                object.values.push_back(Value::Of(ReadPrimitive(m->memberTypes[i].primitiveType)));
            } else {
                object.values.push_back(ReadValueRecord(AcceptFor(m->memberTypes[i].binaryType), nullptr));
            }
        }
        Define(id, std::move(object));
    }

    // Appends exactly `count` elements or fails. Primitive elements are packed with no records
    // between them; others are read as records, where one null run can fill many slots.
    void ReadElements(ArrayObject& array, size_t count) {
        Spend(count);
        const TypeInfo& t = array.elementType;
        if (t.binaryType == BinaryType::Primitive) {
            // With 399 bytes left, at most 399 / 4 = 99 Int32 values fit, so an array of 100 is
            // refused before memory is reserved.
            if (count > Left() / MinPrimitiveSize(t.primitiveType)) {
                Fail("array of " + std::to_string(count) + " elements is more than the stream can hold");
            }
            array.elements.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                array.elements.push_back(Value::Of(ReadPrimitive(t.primitiveType)));
            }
            return;
        }
        const unsigned accept = AcceptFor(t.binaryType) | kNullRun;
        // The count may rightly exceed the bytes left, as a 5-byte null run can stand for
        // thousands of elements, so it can't be refused here. The reservation is capped instead,
        // and the vector grows if needed.
        array.elements.reserve(std::min(count, Left()));
        while (array.elements.size() < count) {
            size_t run = 0;
            Value v = ReadValueRecord(accept, &run);
            if (run > 0) {
                // With 10 elements declared and 7 read, a run of 3 fits and a run of 4 is refused.
                if (run > count - array.elements.size()) {
                    Fail("null run of " + std::to_string(run) + " passes the end of the array");
                }
                array.elements.insert(array.elements.end(), run, Value::Null());
            } else {
                array.elements.push_back(std::move(v));
            }
        }
    }

    int32_t ReadSingleArray(RecordType type) {
        const int32_t id = I32();
        ArrayObject array;
        // No size check is possible yet, as the element type is still unknown. ReadElements bounds
        // the length before it reserves anything.
        const size_t length = Count("array length", 0);
        array.lengths = {static_cast<int32_t>(length)};
        if (type == RecordType::ArraySinglePrimitive) {
            array.elementType = TypeInfo::Primitive(ReadPrimitiveType());
        } else if (type == RecordType::ArraySingleString) {
            array.elementType = TypeInfo::String();
        } else {
            array.elementType = TypeInfo::Object();
        }
        ReadElements(array, length);
        Define(id, std::move(array));
        return id;
    }

    // Handles the general array record: several dimensions, optional lower bounds and any element
    // type. The fields are read strictly in stream order, with the element type after the lengths
    // and bounds.
    int32_t ReadBinaryArray() {
        const int32_t id = I32();
        const uint8_t arrayType = U8();
        if (arrayType > 5) {
            Fail("bad BinaryArrayTypeEnumeration " + std::to_string(arrayType));
        }
        const int32_t rank = I32();
        // Only the rectangular kinds, 2 and 5, may have more than one dimension; the single and
        // jagged kinds must have rank 1.
        if (rank < 1 || rank > 32 || (arrayType != 2 && arrayType != 5 && rank != 1)) {
            Fail("array rank " + std::to_string(rank) + " does not fit its array type");
        }
        ArrayObject array;
        size_t total = 1;
        for (int32_t i = 0; i < rank; ++i) {
            const int32_t n = I32();
            if (n < 0) {
                Fail("negative array length");
            }
            array.lengths.push_back(n);
            // Tests by division before multiplying, so the product can't overflow. With a limit of
            // 262144, lengths 512 and 512 pass, while 512 and 1024 fail because 512 > 262144 /
            // 1024 = 256. A zero length skips the division and makes the total 0.
            if (n != 0 && total > _limits.maxTotalElements / static_cast<size_t>(n)) {
                Fail("array is larger than the element limit");
            }
            total *= static_cast<size_t>(n);
        }
        // Kinds 3 to 5 carry one lower bound per dimension after the lengths. They must be read
        // even though only 0 is accepted, or the element type would be read from the wrong place.
        if (arrayType >= 3) {
            for (int32_t i = 0; i < rank; ++i) {
                if (I32() != 0) {
                    Fail("arrays with non-zero lower bounds are not supported");
                }
            }
        }
        array.elementType = ReadAdditionalInfo(ReadBinaryType());
        ReadElements(array, total);
        Define(id, std::move(array));
        return id;
    }

    // A view of the caller's bytes, which must stay alive during Run. The document copies what it
    // keeps.
    std::span<const uint8_t> _bytes;
    ReadLimits _limits;
    size_t _pos = 0;
    size_t _depth = 0;
    // Members and elements charged so far by Spend; never above maxTotalElements.
    size_t _elements = 0;
    Document _doc;
    // Keyed by the id of the object whose record first described the class, which is the id a
    // ClassWithId names. Objects share ownership, so the metadata outlives the reader.
    std::map<int32_t, std::shared_ptr<const ClassMetadata>> _metadata;
    // Ids seen in MemberReference records, duplicates included, kept for the check at the end of
    // Run.
    std::vector<int32_t> _references;
};

}  // namespace

// Uses a fresh Reader for each call, so ids, metadata and totals don't carry over from one stream
// to the next.
Document Read(std::span<const uint8_t> bytes, const ReadLimits& limits) {
    return Reader(bytes, limits).Run();
}

}  // namespace Wispmarsh::Nrbf
