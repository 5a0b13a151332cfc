// The document model of Nrbf.h and the writer.
#include "player/nrbf/Nrbf.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <set>

namespace Wispmarsh::Nrbf {

// Gives the names used in error messages. The switch has no default, so a value outside the
// enumeration, such as a byte cast to the type, still yields a printable "unknown".
std::string_view PrimitiveTypeName(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::None:
            return "none";
        case PrimitiveType::Boolean:
            return "Boolean";
        case PrimitiveType::Byte:
            return "Byte";
        case PrimitiveType::Char:
            return "Char";
        case PrimitiveType::Decimal:
            return "Decimal";
        case PrimitiveType::Double:
            return "Double";
        case PrimitiveType::Int16:
            return "Int16";
        case PrimitiveType::Int32:
            return "Int32";
        case PrimitiveType::Int64:
            return "Int64";
        case PrimitiveType::SByte:
            return "SByte";
        case PrimitiveType::Single:
            return "Single";
        case PrimitiveType::TimeSpan:
            return "TimeSpan";
        case PrimitiveType::DateTime:
            return "DateTime";
        case PrimitiveType::UInt16:
            return "UInt16";
        case PrimitiveType::UInt32:
            return "UInt32";
        case PrimitiveType::UInt64:
            return "UInt64";
        case PrimitiveType::Null:
            return "Null";
        case PrimitiveType::String:
            return "String";
    }
    return "unknown";
}

namespace {

[[noreturn]] void Mismatch(PrimitiveType want, PrimitiveType have) {
    throw FormatError("NRBF: expected a " + std::string(PrimitiveTypeName(want)) + " value, found " +
                      std::string(PrimitiveTypeName(have)));
}

// The accessors below call this before they read bits, because the same 64 bits mean different
// things for each type. The match is exact and nothing is widened: an Int16 value read through
// AsInt32 throws, although it would fit.
void Expect(const Primitive& p, PrimitiveType want) {
    if (p.type != want) {
        Mismatch(want, p.type);
    }
}

}  // namespace

// Keeps the float's bit pattern in the low 32 bits instead of converting the number: 1.0f is held
// as 0x3F800000. The writer can then emit the low four bytes as they are.
Primitive Primitive::Single(float v) {
    return {PrimitiveType::Single, std::bit_cast<uint32_t>(v), {}};
}
Primitive Primitive::Double(double v) {
    return {PrimitiveType::Double, std::bit_cast<uint64_t>(v), {}};
}
// Packs the ticks into the low 62 bits and the kind into the top two, so ticks 5 with kind 2
// become 0x8000000000000005. Both parts are masked: a kind of 5 is stored as 1, and a negative
// tick count does not keep its sign.
Primitive Primitive::DateTime(int64_t ticks, uint8_t kind) {
    return {PrimitiveType::DateTime,
            (static_cast<uint64_t>(ticks) & ((uint64_t{1} << 62) - 1)) | (uint64_t{kind & 3u} << 62),
            {}};
}

bool Primitive::AsBoolean() const {
    // The comma operator runs the check first and then yields the value; the other accessors use
    // the same form.
    return Expect(*this, PrimitiveType::Boolean), bits != 0;
}
uint8_t Primitive::AsByte() const {
    return Expect(*this, PrimitiveType::Byte), static_cast<uint8_t>(bits);
}
int16_t Primitive::AsInt16() const {
    // Only the low 16 bits count, so -1 comes back whether the upper bits were filled with ones or
    // with zeros.
    return Expect(*this, PrimitiveType::Int16), static_cast<int16_t>(bits);
}
int32_t Primitive::AsInt32() const {
    return Expect(*this, PrimitiveType::Int32), static_cast<int32_t>(bits);
}
int64_t Primitive::AsInt64() const {
    return Expect(*this, PrimitiveType::Int64), static_cast<int64_t>(bits);
}
float Primitive::AsSingle() const {
    return Expect(*this, PrimitiveType::Single), std::bit_cast<float>(static_cast<uint32_t>(bits));
}
int64_t Primitive::DateTimeTicks() const {
    return Expect(*this, PrimitiveType::DateTime), static_cast<int64_t>(bits & ((uint64_t{1} << 62) - 1));
}
uint8_t Primitive::DateTimeKind() const {
    return Expect(*this, PrimitiveType::DateTime), static_cast<uint8_t>(bits >> 62);
}

// Null and object references both throw, each with its own message, so callers need no check of
// the kind beforehand. The result refers into this value and lives no longer than it.
const Primitive& Value::AsPrimitive() const {
    if (kind != Kind::Primitive) {
        throw FormatError(kind == Kind::Null ? "NRBF: expected a primitive value, found null"
                                             : "NRBF: expected a primitive value, found an object");
    }
    return primitive;
}

// The index also applies to values, which runs parallel to the member names. The search is linear,
// returns the first match, and gives -1 for an unknown name.
int ClassObject::MemberIndex(std::string_view name) const {
    const auto& names = metadata->memberNames;
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Throws on an unknown id instead of returning null, so a dangling reference surfaces here and the
// callers can use the result unchecked.
const Object& Document::Get(int32_t id) const {
    const auto it = objects.find(id);
    if (it == objects.end()) {
        throw FormatError("NRBF: no object with id " + std::to_string(id));
    }
    return it->second;
}

const ClassObject& Document::RootClass() const {
    const auto* c = std::get_if<ClassObject>(&Get(rootId));
    if (c == nullptr) {
        throw FormatError("NRBF: the root object is not a class instance");
    }
    return *c;
}

// Takes the position from the metadata and uses it on values, so the object must hold one value
// per member name; WriteClass tests the same condition before writing.
const Value& Document::Member(const ClassObject& object, std::string_view name) const {
    const int i = object.MemberIndex(name);
    if (i < 0) {
        throw FormatError("NRBF: class " + object.Name() + " has no member " + std::string(name));
    }
    return object.values[static_cast<size_t>(i)];
}

// A null result stands for a stored null and nothing else: a primitive throws here, and a
// reference to an absent id throws in Get.
const Object* Document::Deref(const Value& value) const {
    if (value.kind == Value::Kind::Null) {
        return nullptr;
    }
    if (value.kind == Value::Kind::Primitive) {
        throw FormatError("NRBF: expected an object, found a primitive value");
    }
    return &Get(value.reference);
}

// Libraries and objects draw their ids from the same counter, so within one builder no id can name
// both a library and an object.
int32_t DocumentBuilder::AddLibrary(std::string name) {
    const int32_t id = _nextId++;
    _doc.libraries.emplace(id, std::move(name));
    return id;
}
int32_t DocumentBuilder::AddString(std::string value) {
    const int32_t id = _nextId++;
    _doc.objects.emplace(id, StringObject{std::move(value)});
    return id;
}
int32_t DocumentBuilder::AddClass(ClassObject object) {
    const int32_t id = _nextId++;
    _doc.objects.emplace(id, std::move(object));
    return id;
}
int32_t DocumentBuilder::AddArray(ArrayObject array) {
    const int32_t id = _nextId++;
    _doc.objects.emplace(id, std::move(array));
    return id;
}
// Callable only on an rvalue, as in std::move(builder).Finish(id), because the document is moved
// out and the builder is spent afterwards. The root id is not checked here; an unknown one throws
// later, when Get looks it up.
Document DocumentBuilder::Finish(int32_t rootId) && {
    _doc.rootId = rootId;
    return std::move(_doc);
}

namespace {

// Serializes one document, starting at the root. Strings and value-type class instances are
// written in place at their first use; other objects are written as a reference and put in a queue
// that Run empties afterwards. The sets of ids keep objects and libraries from being written
// twice. The document is held by reference and must outlive the writer, and Run moves the output
// away, so one writer serves one call.
class Writer {
public:
    explicit Writer(const Document& doc) : _doc(doc) {}

    std::vector<uint8_t> Run() {
        U8(static_cast<uint8_t>(RecordType::SerializedStreamHeader));
        I32(_doc.rootId);
        // After the root id come the header id, -1, and the format version as major 1 and minor 0.
        I32(-1);
        I32(1);
        I32(0);
        WriteObject(_doc.rootId);
        // Writing a queued object can queue further ones, so the loop runs until the queue is
        // empty rather than over a fixed count.
        while (!_pending.empty()) {
            const int32_t id = _pending.front();
            _pending.pop_front();
            if (!_written.contains(id)) {
                WriteObject(id);
            }
        }
        U8(static_cast<uint8_t>(RecordType::MessageEnd));
        return std::move(_out);
    }

private:
    void U8(uint8_t v) { _out.push_back(v); }
    // Emits the low n bytes, lowest first, whatever the byte order of the host: 0x1234 with n = 2
    // gives 34 12. Higher bits are dropped, so a sign-extended negative Int16 still comes out as
    // its two bytes.
    void LittleEndian(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            _out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void I32(int32_t v) { LittleEndian(static_cast<uint32_t>(v), 4); }
    // The length counts bytes, not characters, and is written in groups of seven bits, lowest
    // first, with the top bit set while more follow. A length of 300 gives AC 02: the low seven
    // bits 0x2C with the flag, then 300 >> 7 = 2. An empty string is a single 0 byte.
    void LengthPrefixedString(std::string_view s) {
        if (s.size() > 0x7FFFFFFF) {
            throw FormatError("NRBF: string too long to write");
        }
        auto n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            U8(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        U8(static_cast<uint8_t>(n));
        _out.insert(_out.end(), s.begin(), s.end());
    }

    // Writes the bare value without a type tag; the reader must know the type from the declared
    // member or element type, or from a tag the caller wrote first. Null, String and None have no
    // bare form and end in the exception.
    void WritePrimitive(const Primitive& p) {
        switch (p.type) {
            case PrimitiveType::Boolean:
            case PrimitiveType::Byte:
            case PrimitiveType::SByte:
                U8(static_cast<uint8_t>(p.bits));
                break;
            case PrimitiveType::Int16:
            case PrimitiveType::UInt16:
                LittleEndian(p.bits, 2);
                break;
            case PrimitiveType::Int32:
            case PrimitiveType::UInt32:
            case PrimitiveType::Single:
                LittleEndian(p.bits, 4);
                break;
            case PrimitiveType::Int64:
            case PrimitiveType::UInt64:
            case PrimitiveType::Double:
            case PrimitiveType::TimeSpan:
            case PrimitiveType::DateTime:
                LittleEndian(p.bits, 8);
                break;
            // A character is written as UTF-8 with no length, since the first byte shows how many
            // follow. For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
            case PrimitiveType::Char: {
                const auto cp = static_cast<uint32_t>(p.bits);
                if (cp < 0x80) {
                    U8(static_cast<uint8_t>(cp));
                } else if (cp < 0x800) {
                    U8(static_cast<uint8_t>(0xC0 | (cp >> 6)));
                    U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                } else if (cp < 0x10000) {
                    U8(static_cast<uint8_t>(0xE0 | (cp >> 12)));
                    U8(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                    U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                } else {
                    U8(static_cast<uint8_t>(0xF0 | (cp >> 18)));
                    U8(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
                    U8(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                    U8(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
                }
                break;
            }
            // Decimals travel as text with a length prefix, unlike the other numbers, so bits
            // plays no part here.
            case PrimitiveType::Decimal:
                LengthPrefixedString(p.decimal);
                break;
            default:
                throw FormatError("NRBF: cannot write a primitive of type " +
                                  std::string(PrimitiveTypeName(p.type)));
        }
    }

    // Writes the library record the first time an id is needed and does nothing after that.
    // Callers must do this before the first byte of the record that names the library, or the
    // library record would land in the middle of it.
    void EnsureLibrary(int32_t id) {
        if (_librariesWritten.contains(id)) {
            return;
        }
        const auto it = _doc.libraries.find(id);
        if (it == _doc.libraries.end()) {
            throw FormatError("NRBF: library " + std::to_string(id) + " is not in the document");
        }
        U8(static_cast<uint8_t>(RecordType::BinaryLibrary));
        I32(id);
        LengthPrefixedString(it->second);
        _librariesWritten.insert(id);
    }

    // Writes the detail that some binary types need after their type byte; the remaining types add
    // nothing. A Class entry carries just the library id, so the caller must have called
    // EnsureLibrary for it already.
    void WriteTypeInfoAdditional(const TypeInfo& t) {
        switch (t.binaryType) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                U8(static_cast<uint8_t>(t.primitiveType));
                break;
            case BinaryType::SystemClass:
                LengthPrefixedString(t.className);
                break;
            case BinaryType::Class:
                LengthPrefixedString(t.className);
                I32(t.libraryId);
                break;
            default:
                break;
        }
    }

    void WriteObject(int32_t id) {
        const Object& object = _doc.Get(id);
        // Marked before the contents are written, so that an object that leads back to itself
        // finds its id here and is written as a reference instead of recursing without end.
        _written.insert(id);
        if (const auto* s = std::get_if<StringObject>(&object)) {
            U8(static_cast<uint8_t>(RecordType::BinaryObjectString));
            I32(id);
            LengthPrefixedString(s->value);
        } else if (const auto* c = std::get_if<ClassObject>(&object)) {
            WriteClass(id, *c);
        } else {
            WriteArray(id, std::get<ArrayObject>(object));
        }
    }

    // Writes the class description in full once and by back-reference afterwards, followed by the
    // values in member order. The two count checks come first because the loops below use one
    // index for names, types and values.
    void WriteClass(int32_t id, const ClassObject& c) {
        const ClassMetadata& m = *c.metadata;
        if (m.hasMemberTypes && m.memberTypes.size() != m.memberNames.size()) {
            throw FormatError("NRBF: class " + m.name + " has member names and types of different counts");
        }
        if (c.values.size() != m.memberNames.size()) {
            throw FormatError("NRBF: class " + m.name + " has " + std::to_string(c.values.size()) +
                              " values for " + std::to_string(m.memberNames.size()) + " members");
        }
        // Compares the metadata objects themselves, not their addresses, so separately built but
        // equal descriptions are shared. If object 3 wrote the description, object 7 writes only
        // its own id and then 3, leaving out names and types.
        const auto reuse = std::find_if(_metadataWritten.begin(), _metadataWritten.end(),
                                        [&](const auto& entry) { return *entry.first == m; });
        if (reuse != _metadataWritten.end()) {
            U8(static_cast<uint8_t>(RecordType::ClassWithId));
            I32(id);
            I32(reuse->second);
        } else {
            // The class's own library and those of its Class members must all be out before the
            // record type byte below.
            if (!m.systemClass) {
                EnsureLibrary(m.libraryId);
            }
            for (const TypeInfo& t : m.memberTypes) {
                if (t.binaryType == BinaryType::Class) {
                    EnsureLibrary(t.libraryId);
                }
            }
            RecordType type = m.hasMemberTypes ? (m.systemClass ? RecordType::SystemClassWithMembersAndTypes
                                                                : RecordType::ClassWithMembersAndTypes)
                                               : (m.systemClass ? RecordType::SystemClassWithMembers
                                                                : RecordType::ClassWithMembers);
            U8(static_cast<uint8_t>(type));
            I32(id);
            LengthPrefixedString(m.name);
            I32(static_cast<int32_t>(m.memberNames.size()));
            for (const std::string& name : m.memberNames) {
                LengthPrefixedString(name);
            }
            if (m.hasMemberTypes) {
                // The type bytes of all members come first and the details of all members after
                // them, so these two loops cannot be merged without changing the layout.
                for (const TypeInfo& t : m.memberTypes) {
                    U8(static_cast<uint8_t>(t.binaryType));
                }
                for (const TypeInfo& t : m.memberTypes) {
                    WriteTypeInfoAdditional(t);
                }
            }
            if (!m.systemClass) {
                I32(m.libraryId);
            }
            // Registered before the values are written, so that an object of the same class
            // written in place among them can already refer back to this id.
            _metadataWritten.emplace_back(&m, id);
        }
        for (size_t i = 0; i < c.values.size(); ++i) {
            // Without declared types each value carries its own tag. A member declared primitive
            // is written bare, and any other member goes out as a record.
            if (!m.hasMemberTypes) {
                WriteValueRecord(c.values[i], true, m.name);
            } else if (m.memberTypes[i].binaryType == BinaryType::Primitive) {
                const Primitive& p = c.values[i].AsPrimitive();
                // The reader takes the width from the declared type, so a mismatch would shift
                // everything after it: an Int32 in an Int16 member would write four bytes where
                // two are expected.
                if (p.type != m.memberTypes[i].primitiveType) {
                    throw FormatError("NRBF: member " + m.memberNames[i] + " of " + m.name + " holds a " +
                                      std::string(PrimitiveTypeName(p.type)) + " value for its type " +
                                      std::string(PrimitiveTypeName(m.memberTypes[i].primitiveType)));
                }
                WritePrimitive(p);
            } else {
                // Only a member declared as Object may hold a primitive here; for other declared
                // types WriteValueRecord rejects it.
                WriteValueRecord(c.values[i], m.memberTypes[i].binaryType == BinaryType::Object, m.name);
            }
        }
    }

    // Writes one value as a self-describing record. A primitive gets a record byte and a type byte
    // ahead of its data; owner serves only the error text.
    void WriteValueRecord(const Value& v, bool primitiveAllowed, const std::string& owner) {
        switch (v.kind) {
            case Value::Kind::Null:
                U8(static_cast<uint8_t>(RecordType::ObjectNull));
                return;
            case Value::Kind::Primitive:
                if (!primitiveAllowed) {
                    throw FormatError("NRBF: a primitive value of " + owner + " where an object is required");
                }
                U8(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
                U8(static_cast<uint8_t>(v.primitive.type));
                WritePrimitive(v.primitive);
                return;
            case Value::Kind::Reference: {
                const Object& target = _doc.Get(v.reference);
                const auto* c = std::get_if<ClassObject>(&target);
                // Inlining applies to the first use only. A string that two members share is
                // written in full for the first and as a reference for the second.
                const bool inlined =
                    std::holds_alternative<StringObject>(target) || (c != nullptr && c->valueType);
                if (inlined && !_written.contains(v.reference)) {
                    WriteObject(v.reference);
                    return;
                }
                // Applies only when a reference record is needed: a value-type object with id -3
                // is accepted where it is written in place, but a second use of it throws.
                if (v.reference <= 0) {
                    throw FormatError("NRBF: referenced objects need positive ids");
                }
                U8(static_cast<uint8_t>(RecordType::MemberReference));
                I32(v.reference);
                // Inserting into _queued succeeds once per id, so an object referenced several
                // times before its turn enters the queue a single time.
                if (!_written.contains(v.reference) && _queued.insert(v.reference).second) {
                    _pending.push_back(v.reference);
                }
                return;
            }
        }
    }

    // The lengths must multiply to the element count: 2 by 3 needs six elements, and a length of 0
    // needs none. Negative lengths are refused before the cast to an unsigned size, and an array
    // without dimensions is refused as well.
    void WriteArray(int32_t id, const ArrayObject& a) {
        size_t total = 1;
        for (int32_t n : a.lengths) {
            if (n < 0) {
                throw FormatError("NRBF: negative array length");
            }
            total *= static_cast<size_t>(n);
        }
        if (a.lengths.empty() || total != a.elements.size()) {
            throw FormatError("NRBF: array lengths do not match its elements");
        }
        const TypeInfo& t = a.elementType;
        // One-dimensional arrays of primitives, strings or objects have compact records of their
        // own; everything else takes the general BinaryArray form.
        const bool single = a.lengths.size() == 1;
        if (single && t.binaryType == BinaryType::Primitive) {
            U8(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
            I32(id);
            I32(a.lengths[0]);
            U8(static_cast<uint8_t>(t.primitiveType));
        } else if (single && (t.binaryType == BinaryType::String || t.binaryType == BinaryType::Object)) {
            U8(static_cast<uint8_t>(t.binaryType == BinaryType::String ? RecordType::ArraySingleString
                                                                       : RecordType::ArraySingleObject));
            I32(id);
            I32(a.lengths[0]);
        } else {
            if (t.binaryType == BinaryType::Class) {
                EnsureLibrary(t.libraryId);
            }
            U8(static_cast<uint8_t>(RecordType::BinaryArray));
            I32(id);
            U8(single ? 0 : 2);  // Single or Rectangular
            // The number of dimensions precedes the lengths, so after the array kind a 2 by 3
            // array writes 2, 2, 3.
            I32(static_cast<int32_t>(a.lengths.size()));
            for (int32_t n : a.lengths) {
                I32(n);
            }
            U8(static_cast<uint8_t>(t.binaryType));
            WriteTypeInfoAdditional(t);
        }
        // Primitive elements follow one another without tags, so each must have exactly the
        // declared type; a null element throws in AsPrimitive.
        if (t.binaryType == BinaryType::Primitive) {
            for (const Value& v : a.elements) {
                const Primitive& p = v.AsPrimitive();
                if (p.type != t.primitiveType) {
                    throw FormatError("NRBF: array element of the wrong primitive type");
                }
                WritePrimitive(p);
            }
            return;
        }
        // The body advances i itself, because a run of nulls is consumed in one step. Three nulls
        // and then a string become one record with count 3 and the string's own record.
        for (size_t i = 0; i < a.elements.size();) {
            size_t nulls = 0;
            while (i + nulls < a.elements.size() && a.elements[i + nulls].IsNull()) {
                ++nulls;
            }
            // A lone null falls through to WriteValueRecord, which needs one byte for it. Runs up
            // to 255 fit the one-byte count; a run of 300 takes the four-byte form.
            if (nulls > 1) {
                if (nulls <= 255) {
                    U8(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
                    U8(static_cast<uint8_t>(nulls));
                } else {
                    U8(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
                    I32(static_cast<int32_t>(nulls));
                }
                i += nulls;
                continue;
            }
            WriteValueRecord(a.elements[i], t.binaryType == BinaryType::Object, "an array");
            ++i;
        }
    }

    const Document& _doc;
    std::vector<uint8_t> _out;
    // Ids whose writing has begun, whereas _queued holds those that were put in the queue; a
    // reference is queued only if it is in neither.
    std::set<int32_t> _written;
    std::set<int32_t> _queued;
    std::set<int32_t> _librariesWritten;
    std::deque<int32_t> _pending;
    // Pairs each description written in full with the id of the object that carried it. The
    // pointers lead into the document's metadata, which has to stay unchanged during the run.
    std::vector<std::pair<const ClassMetadata*, int32_t>> _metadataWritten;
};

}  // namespace

// An inconsistent document makes this throw FormatError, in which case the caller receives no
// partial output.
std::vector<uint8_t> Write(const Document& document) {
    return Writer(document).Run();
}

}  // namespace Wispmarsh::Nrbf
