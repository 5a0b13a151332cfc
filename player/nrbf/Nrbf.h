// Nrbf: a reader and writer of the MS-NRBF binary object-graph format ("BinaryFormatter" streams),
// over a small object model: a document is a set of objects by id (class instances, arrays,
// strings) plus the id of the root; member and element values are primitives, null, or references
// to other objects of the document. Inline and referenced encodings read to the same model.
//
//   Nrbf::Document doc = Nrbf::Read(bytes);                  // throws Nrbf::FormatError
//   const Nrbf::ClassObject& root = doc.RootClass();
//   int32_t xp = doc.Member(root, "Xp").AsPrimitive().AsInt32();
//
//   Nrbf::DocumentBuilder b;                                 // building a stream to write
//   ...; std::vector<uint8_t> bytes = Nrbf::Write(b.Finish(rootId));
//
// The reader never trusts a count or a length: every one is checked against the bytes left and
// against ReadLimits before anything is allocated, nesting is bounded, and anything the format
// does not allow (unknown record, dangling reference, duplicate id, bad UTF-8, trailing bytes)
// is refused with a FormatError naming the offset. Remoting records (method calls) are refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Wispmarsh::Nrbf {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    None = 0,  // not part of the format: "no primitive type" in the model
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

std::string_view PrimitiveTypeName(PrimitiveType type);

// One primitive value. Integers are kept in `bits` (signed ones sign-extended), floats as their
// IEEE bit pattern, Char as its code point, DateTime as the raw 64 bits of the format (ticks in
// the low 62 bits, kind in the top 2), Decimal as its text.
struct Primitive {
    PrimitiveType type = PrimitiveType::None;
    uint64_t bits = 0;
    std::string decimal;

    static Primitive Boolean(bool v) { return {PrimitiveType::Boolean, v ? 1u : 0u, {}}; }
    static Primitive Byte(uint8_t v) { return {PrimitiveType::Byte, v, {}}; }
    static Primitive Int16(int16_t v) {
        return {PrimitiveType::Int16, static_cast<uint64_t>(int64_t{v}), {}};
    }
    static Primitive Int32(int32_t v) {
        return {PrimitiveType::Int32, static_cast<uint64_t>(int64_t{v}), {}};
    }
    static Primitive Int64(int64_t v) { return {PrimitiveType::Int64, static_cast<uint64_t>(v), {}}; }
    static Primitive Single(float v);
    static Primitive Double(double v);
    // ticks 0 ... 2^62-1; kind 0 unspecified, 1 UTC, 2 local.
    static Primitive DateTime(int64_t ticks, uint8_t kind);

    // Typed reads; each throws FormatError when the value has another type.
    bool AsBoolean() const;
    uint8_t AsByte() const;
    int16_t AsInt16() const;
    int32_t AsInt32() const;
    int64_t AsInt64() const;
    float AsSingle() const;
    int64_t DateTimeTicks() const;
    uint8_t DateTimeKind() const;

    friend bool operator==(const Primitive&, const Primitive&) = default;
};

struct Value {
    enum class Kind : uint8_t { Null, Primitive, Reference };
    Kind kind = Kind::Null;
    Nrbf::Primitive primitive;  // Kind::Primitive
    int32_t reference = 0;      // Kind::Reference: id of an object of the document

    static Value Null() { return {}; }
    static Value Of(Nrbf::Primitive p) { return {Kind::Primitive, std::move(p), 0}; }
    static Value Ref(int32_t id) { return {Kind::Reference, {}, id}; }

    bool IsNull() const { return kind == Kind::Null; }
    const Nrbf::Primitive& AsPrimitive() const;

    friend bool operator==(const Value&, const Value&) = default;
};

// The type of a member or of an array's elements, as MemberTypeInfo and BinaryArray record it.
struct TypeInfo {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitiveType = PrimitiveType::None;  // Primitive and PrimitiveArray
    std::string className;                              // SystemClass and Class
    int32_t libraryId = 0;                              // Class

    static TypeInfo Primitive(PrimitiveType t) { return {BinaryType::Primitive, t, {}, 0}; }
    static TypeInfo String() { return {BinaryType::String, PrimitiveType::None, {}, 0}; }
    static TypeInfo Object() { return {BinaryType::Object, PrimitiveType::None, {}, 0}; }
    static TypeInfo SystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), 0};
    }
    static TypeInfo Class(std::string name, int32_t library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), library};
    }
    static TypeInfo PrimitiveArray(PrimitiveType t) { return {BinaryType::PrimitiveArray, t, {}, 0}; }

    friend bool operator==(const TypeInfo&, const TypeInfo&) = default;
};

// What a class record says about its class. Without member types (ClassWithMembers), every value
// is read as a record of its own; `memberTypes` is then empty.
struct ClassMetadata {
    std::string name;
    std::vector<std::string> memberNames;
    std::vector<TypeInfo> memberTypes;
    bool hasMemberTypes = true;
    bool systemClass = false;  // no library: the class belongs to the core library
    int32_t libraryId = 0;

    friend bool operator==(const ClassMetadata&, const ClassMetadata&) = default;
};

struct ClassObject {
    std::shared_ptr<const ClassMetadata> metadata;
    std::vector<Value> values;  // one per member, in member order
    // For the writer: an object without identity of its own (a boxed enumeration, a struct) is
    // written where it is used; other objects are written once and referenced.
    bool valueType = false;

    const std::string& Name() const { return metadata->name; }
    // Index of the member, or -1.
    int MemberIndex(std::string_view name) const;
};

struct ArrayObject {
    TypeInfo elementType;
    std::vector<int32_t> lengths;  // one per dimension; single-dimensional arrays have one
    std::vector<Value> elements;   // row-major
};

struct StringObject {
    std::string value;  // UTF-8
};

using Object = std::variant<ClassObject, ArrayObject, StringObject>;

struct Document {
    int32_t rootId = 0;
    std::map<int32_t, Object> objects;
    std::map<int32_t, std::string> libraries;  // library id -> library name

    const Object& Get(int32_t id) const;  // throws FormatError when missing
    const ClassObject& RootClass() const;
    // The member's value; throws FormatError naming the class and member when it is missing.
    const Value& Member(const ClassObject& object, std::string_view name) const;
    // The object a value refers to, or nullptr for null; throws for a primitive.
    const Object* Deref(const Value& value) const;
};

struct ReadLimits {
    size_t maxBytes = 1u << 20;
    size_t maxObjects = 1u << 16;
    size_t maxTotalElements = 1u << 18;  // array elements and class members, over the document
    size_t maxDepth = 32;                // nesting of inline objects
};

Document Read(std::span<const uint8_t> bytes, const ReadLimits& limits = {});

// Writes the document as a header, the libraries where first needed, the root object and every
// object it reaches, then MessageEnd. Strings and value-type objects are written inline where
// first used; later uses and every other object are member references. Class metadata already
// written is reused through ClassWithId. Throws FormatError for an inconsistent document
// (dangling reference, value not matching its member type).
std::vector<uint8_t> Write(const Document& document);

// Convenience for building documents to write: hands out ids in order.
class DocumentBuilder {
public:
    int32_t AddLibrary(std::string name);
    int32_t AddString(std::string value);
    int32_t AddClass(ClassObject object);
    int32_t AddArray(ArrayObject array);
    Document Finish(int32_t rootId) &&;

private:
    Document _doc;
    int32_t _nextId = 1;
};

}  // namespace Wispmarsh::Nrbf
