#include "player/nrbf/PlayerDataFormat.h"

#include <algorithm>

#include "net/Vantorel.Serialization/Utf8.h"

namespace Wispmarsh::PlayerDataFormat {

namespace {

using namespace Nrbf;
using Vantorel::Serialization::DateTime;
using Vantorel::Serialization::DateTimeKind;
using Vantorel::Wispmarsh::Common::Enums::AccessoryStatus;
using Vantorel::Wispmarsh::Common::Enums::SpiderType;

// These names are written into the stream and also compared exactly when an enumeration is read
// back, so changing one makes existing files fail to load.
constexpr std::string_view kSpiderTypeClass = "Vantorel.Wispmarsh.Common.Enums.SpiderType";
constexpr std::string_view kAccessoryStatusClass = "Vantorel.Wispmarsh.Common.Enums.AccessoryStatus";
// AddList completes this prefix with the element type and "]]". ListOf tests only the prefix, so
// the element type named in a file's list class is not compared; the elements are checked one by
// one instead.
constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";
constexpr std::string_view kByteType =
    "System.Byte, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// Being noreturn, it can end a checking branch or a whole function without a return value after
// it.
[[noreturn]] void Bad(std::string_view field, const std::string& what) {
    throw FormatError("player record field " + std::string(field) + ": " + what);
}

// The kind numbers are those the reading DateOf takes from the top two bits: 0 unspecified, 1 UTC,
// 2 local. Both functions must change together.
Primitive DateOf(const DateTime& d) {
    const uint8_t kind = d.Kind == DateTimeKind::Utc ? 1 : d.Kind == DateTimeKind::Local ? 2 : 0;
    return Primitive::DateTime(d.Ticks, kind);
}

// Describes an enumeration as a class with one Int32 member, value__, which is exactly the shape
// EnumOf demands when reading.
std::shared_ptr<const ClassMetadata> EnumMetadata(std::string_view name, int32_t library) {
    return std::make_shared<const ClassMetadata>(ClassMetadata{
        std::string(name), {"value__"}, {TypeInfo::Primitive(PrimitiveType::Int32)}, true, false, library});
}

// Wraps an array in a list object and returns the id of the list, not of the array. The array is
// added first because the list's _items member needs its id. The type of _items follows the
// array's element type: a primitive array for bytes, a class array named with "[]" for
// enumerations.
int32_t AddList(DocumentBuilder& b, const std::string& elementName, ArrayObject items) {
    auto meta = std::make_shared<const ClassMetadata>(
        ClassMetadata{std::string(kListPrefix) + elementName + "]]",
                      {"_items", "_size", "_version"},
                      {items.elementType.binaryType == BinaryType::Primitive
                           ? TypeInfo::PrimitiveArray(items.elementType.primitiveType)
                           : TypeInfo::Class(items.elementType.className + "[]", items.elementType.libraryId),
                       TypeInfo::Primitive(PrimitiveType::Int32), TypeInfo::Primitive(PrimitiveType::Int32)},
                      true,
                      true,
                      0});
    // Taken before the array is moved into the builder, since the moved-from elements can no
    // longer be counted.
    const auto size = static_cast<int32_t>(items.elements.size());
    const int32_t itemsId = b.AddArray(std::move(items));
    ClassObject list{meta,
                     {Value::Ref(itemsId), Value::Of(Primitive::Int32(size)), Value::Of(Primitive::Int32(0))},
                     false};
    return b.AddClass(std::move(list));
}

// The reader refuses malformed UTF-8, so it is never written: a name that slipped through
// elsewhere would otherwise make the whole file unreadable on the next start.
Value TextValue(DocumentBuilder& b, const std::string& text) {
    // An empty text is stored as null and TextOf turns null back into an empty text, so the record
    // comes back the same. The difference between null and empty in a file is lost on reading.
    if (text.empty()) {
        return Value::Null();
    }
    return Value::Ref(b.AddString(
        Vantorel::Serialization::Utf8::IsValid(text) ? text : Vantorel::Serialization::Utf8::Sanitize(text)));
}

// --- reading ---

// The member's value under its field name, or under the name a property's backing field gets.
const Value& MemberOf(const Document& doc, const ClassObject& c, std::string_view field) {
    // The plain name wins if both are present. For "Xp" the second try is "<Xp>k__BackingField".
    // If neither exists, the last lookup uses the plain name, so a missing member is handled by
    // doc.Member under the name the record uses.
    if (c.MemberIndex(field) < 0) {
        // Appended, not "<" + ...: GCC 12 at -O3 reports a false -Wrestrict on that form here.
        const std::string backing = std::string("<").append(field) + ">k__BackingField";
        if (c.MemberIndex(backing) >= 0) {
            return doc.Member(c, backing);
        }
    }
    return doc.Member(c, field);
}

// The type must match exactly and nothing is widened: an Int16 stored where Int32 is expected is
// refused. The result refers into the document, so the document must outlive it.
const Primitive& PrimitiveOf(const Document& doc, const ClassObject& c, std::string_view field,
                             PrimitiveType t) {
    const Value& v = MemberOf(doc, c, field);
    if (v.kind != Value::Kind::Primitive || v.primitive.type != t) {
        Bad(field, "expected a " + std::string(PrimitiveTypeName(t)) + " value");
    }
    return v.primitive;
}

std::string TextOf(const Document& doc, const ClassObject& c, std::string_view field) {
    const Value& v = MemberOf(doc, c, field);
    if (v.IsNull()) {
        return {};
    }
    if (v.kind != Value::Kind::Reference) {
        Bad(field, "expected a string");
    }
    // get_if yields null when the reference leads to some other kind of object, which is then
    // reported like any other wrong type.
    const auto* s = std::get_if<StringObject>(&doc.Get(v.reference));
    if (s == nullptr) {
        Bad(field, "expected a string");
    }
    return s->value;
}

// Gets the 64 raw bits from either a DateTime primitive or a boxed date, then splits them the same
// way for both: the low 62 bits are ticks, the top two the kind.
DateTime DateOf(const Document& doc, const ClassObject& c, std::string_view field) {
    const Value& v = MemberOf(doc, c, field);
    uint64_t bits = 0;
    if (v.kind == Value::Kind::Primitive && v.primitive.type == PrimitiveType::DateTime) {
        bits = v.primitive.bits;
    } else {
        // A boxed System.DateTime keeps the same 64 bits in its member dateData.
        const Object* o = v.kind == Value::Kind::Reference ? &doc.Get(v.reference) : nullptr;
        const auto* boxed = o ? std::get_if<ClassObject>(o) : nullptr;
        // The index is -1 for a missing object, another class or an absent dateData alike. Testing
        // data < 0 first therefore also keeps the null pointer from being followed in the rest of
        // the condition.
        const int data = boxed && boxed->Name() == "System.DateTime" ? boxed->MemberIndex("dateData") : -1;
        if (data < 0 || boxed->values[static_cast<size_t>(data)].kind != Value::Kind::Primitive ||
            boxed->values[static_cast<size_t>(data)].primitive.type != PrimitiveType::UInt64) {
            Bad(field, "expected a DateTime value");
        }
        bits = boxed->values[static_cast<size_t>(data)].primitive.bits;
    }
    // Masking off the kind leaves a value that cannot be negative, so only the upper limit can
    // fail. As an example, bits 0x4000000000000005 give 5 ticks and kind 1, which is UTC.
    const auto ticks = static_cast<int64_t>(bits & ((uint64_t{1} << 62) - 1));
    if (!DateTime::IsValidTicks(ticks)) {
        Bad(field, "date beyond the year 9999");
    }
    const auto kind = static_cast<uint8_t>(bits >> 62);
    // Kinds 2 and 3 both become local time; .NET uses 3 for a local time made ambiguous by
    // daylight saving. Such a date is written back with kind 2.
    return DateTime(ticks, kind == 1   ? DateTimeKind::Utc
                           : kind == 0 ? DateTimeKind::Unspecified
                                       : DateTimeKind::Local);
}

// An enumeration value: a boxed enumeration of the named class, or a plain Int32.
int32_t EnumOf(const Document& doc, const Value& v, std::string_view className, std::string_view field) {
    if (v.kind == Value::Kind::Primitive && v.primitive.type == PrimitiveType::Int32) {
        return v.primitive.AsInt32();
    }
    const Object* o = v.kind == Value::Kind::Reference ? &doc.Get(v.reference) : nullptr;
    const auto* c = o ? std::get_if<ClassObject>(o) : nullptr;
    // The order matters: the null test guards the later ones, and the size test guards values[0].
    // The class must have value__ as its sole member, so a larger class with the right name is
    // refused. The number itself is not checked here; callers test its range before casting.
    if (c == nullptr || c->Name() != className || c->values.size() != 1 || c->MemberIndex("value__") != 0 ||
        c->values[0].kind != Value::Kind::Primitive || c->values[0].primitive.type != PrimitiveType::Int32) {
        Bad(field, "expected a " + std::string(className) + " value");
    }
    return c->values[0].primitive.AsInt32();
}

// The accepted values are zero and single bits up to 16, so a combination such as 3 is refused.
// Without this check the cast would produce an enumerator that does not exist.
SpiderType SpiderOf(int32_t v, std::string_view field) {
    switch (v) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
            return static_cast<SpiderType>(v);
        default:
            Bad(field, "no spider type has the value " + std::to_string(v));
    }
}

// The elements of a List`1 (its first _size items); null reads as an empty list.
std::vector<const Value*> ListOf(const Document& doc, const ClassObject& owner, std::string_view field) {
    // The returned pointers refer to elements inside the document, so they are valid only while it
    // lives and stays unchanged.
    const Value& v = MemberOf(doc, owner, field);
    std::vector<const Value*> out;
    if (v.IsNull()) {
        return out;
    }
    const Object* o = v.kind == Value::Kind::Reference ? &doc.Get(v.reference) : nullptr;
    const auto* list = o ? std::get_if<ClassObject>(o) : nullptr;
    if (list == nullptr || !list->Name().starts_with(kListPrefix)) {
        Bad(field, "expected a list");
    }
    const Value& size = doc.Member(*list, "_size");
    const Value& itemsValue = doc.Member(*list, "_items");
    if (size.kind != Value::Kind::Primitive || size.primitive.type != PrimitiveType::Int32) {
        Bad(field, "list size is not an Int32");
    }
    const int32_t n = size.primitive.AsInt32();
    const Object* itemsObject =
        itemsValue.kind == Value::Kind::Reference ? &doc.Get(itemsValue.reference) : nullptr;
    const auto* items = itemsObject ? std::get_if<ArrayObject>(itemsObject) : nullptr;
    // A missing array is accepted only together with size 0; a list that claims items but has none
    // is refused.
    if (items == nullptr && !(itemsValue.IsNull() && n == 0)) {
        Bad(field, "list items are not an array");
    }
    const size_t capacity = items ? items->elements.size() : 0;
    // A list's array may have spare slots at the end, so the size may be smaller than the capacity
    // but not larger: 4 slots with _size 3 give the first three elements. The negative test comes
    // before the cast, which would turn -1 into a huge number. An array with more than one
    // dimension is refused.
    if (n < 0 || static_cast<size_t>(n) > capacity || (items && items->lengths.size() != 1)) {
        Bad(field, "list size " + std::to_string(n) + " does not fit its items");
    }
    // With no array n is 0, so the loop body never follows the null pointer.
    for (int32_t i = 0; i < n; ++i) {
        out.push_back(&items->elements[static_cast<size_t>(i)]);
    }
    return out;
}

}  // namespace

// Builds the graph from three parallel sequences: member names, member types and the values pushed
// into v. They are matched by position alone, so a new field has to be inserted at the same place
// in all three, and a shift by one would put values under the wrong names.
Document ToDocument(const PlayerData& p) {
    DocumentBuilder b;
    const int32_t lib = b.AddLibrary(std::string(kLibraryName));
    auto meta = std::make_shared<const ClassMetadata>(
        ClassMetadata{std::string(kPlayerDataClass),
                      {"Id",
                       "Name",
                       "CountryCode",
                       "CreationDate",
                       "LastLoginDate",
                       "LoginDays",
                       "LoginsLastDay",
                       "Xp",
                       "MaximumEnergy",
                       "SwingPower",
                       "FlyEnergyBoost",
                       "RestorationRate",
                       "AutoTarget",
                       "Spiders",
                       "Accessories",
                       "Milestone",
                       "RecordDistance",
                       "SpiderMenuChecked",
                       "IntroPlayed",
                       "TutorialCompleted",
                       "VideoWatched",
                       "OwnAds",
                       "SelectedSpider",
                       "SelectedAccessory"},
                      {TypeInfo::Primitive(PrimitiveType::Int32),
                       TypeInfo::String(),
                       TypeInfo::String(),
                       TypeInfo::Primitive(PrimitiveType::DateTime),
                       TypeInfo::Primitive(PrimitiveType::DateTime),
                       TypeInfo::Primitive(PrimitiveType::Int16),
                       TypeInfo::Primitive(PrimitiveType::Int16),
                       TypeInfo::Primitive(PrimitiveType::Int32),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Int32),
                       TypeInfo::SystemClass(std::string(kListPrefix) + std::string(kAccessoryStatusClass) +
                                             ", " + std::string(kLibraryName) + "]]"),
                       TypeInfo::Primitive(PrimitiveType::Byte),
                       TypeInfo::Primitive(PrimitiveType::Int32),
                       TypeInfo::Primitive(PrimitiveType::Boolean),
                       TypeInfo::Primitive(PrimitiveType::Boolean),
                       TypeInfo::Primitive(PrimitiveType::Boolean),
                       TypeInfo::Primitive(PrimitiveType::Boolean),
                       TypeInfo::SystemClass(std::string(kListPrefix) + std::string(kByteType) + "]]"),
                       TypeInfo::Class(std::string(kSpiderTypeClass), lib),
                       TypeInfo::Primitive(PrimitiveType::Byte)},
                      true,
                      false,
                      lib});

    // The record comes first so that it gets the root id, as the format's writers do.
    const int32_t rootId = b.AddClass(ClassObject{meta, {}, false});
    // Values are gathered here and not in the record object, because the strings, lists and boxed
    // values they refer to are added to the builder along the way. The record itself stays empty
    // until the end.
    std::vector<Value> v;
    v.push_back(Value::Of(Primitive::Int32(p.Id)));
    v.push_back(TextValue(b, p.Name));
    v.push_back(TextValue(b, p.CountryCode));
    v.push_back(Value::Of(DateOf(p.CreationDate)));
    v.push_back(Value::Of(DateOf(p.LastLoginDate)));
    v.push_back(Value::Of(Primitive::Int16(p.LoginDays)));
    v.push_back(Value::Of(Primitive::Int16(p.LoginsLastDay)));
    v.push_back(Value::Of(Primitive::Int32(p.Xp)));
    // The order in the braces has to follow the member names, from MaximumEnergy to AutoTarget.
    for (uint8_t level : {p.MaximumEnergy, p.SwingPower, p.FlyEnergyBoost, p.RestorationRate, p.AutoTarget}) {
        v.push_back(Value::Of(Primitive::Byte(level)));
    }
    v.push_back(Value::Of(Primitive::Int32(p.Spiders)));

    // One metadata object serves all the status elements.
    const auto statusMeta = EnumMetadata(kAccessoryStatusClass, lib);
    ArrayObject statuses{TypeInfo::Class(std::string(kAccessoryStatusClass), lib),
                         {static_cast<int32_t>(p.Accessories.size())},
                         {}};
    for (AccessoryStatus s : p.Accessories) {
        // Each status becomes an object of its own and the array holds only references to them,
        // unlike the OwnAds bytes below, which sit in the array directly.
        statuses.elements.push_back(Value::Ref(b.AddClass(
            ClassObject{statusMeta, {Value::Of(Primitive::Int32(static_cast<int32_t>(s)))}, true})));
    }
    v.push_back(Value::Ref(AddList(b, std::string(kAccessoryStatusClass) + ", " + std::string(kLibraryName),
                                   std::move(statuses))));

    v.push_back(Value::Of(Primitive::Byte(p.Milestone)));
    v.push_back(Value::Of(Primitive::Int32(p.RecordDistance)));
    // The order is again that of the member names, from SpiderMenuChecked to VideoWatched.
    for (bool flag : {p.SpiderMenuChecked, p.IntroPlayed, p.TutorialCompleted, p.VideoWatched}) {
        v.push_back(Value::Of(Primitive::Boolean(flag)));
    }
    ArrayObject ads{TypeInfo::Primitive(PrimitiveType::Byte), {static_cast<int32_t>(p.OwnAds.size())}, {}};
    for (uint8_t a : p.OwnAds) {
        ads.elements.push_back(Value::Of(Primitive::Byte(a)));
    }
    v.push_back(Value::Ref(AddList(b, std::string(kByteType), std::move(ads))));
    // The member is declared with the enumeration's class, so it refers to a boxed object instead
    // of holding a bare Int32. EnumOf would accept both.
    v.push_back(Value::Ref(
        b.AddClass(ClassObject{EnumMetadata(kSpiderTypeClass, lib),
                               {Value::Of(Primitive::Int32(static_cast<int32_t>(p.SelectedSpider)))},
                               true})));
    v.push_back(Value::Of(Primitive::Byte(p.SelectedAccessory)));

    // Finish consumes the builder, so every child must have been added by now. The values can go
    // into the record only after this, through its id.
    Document doc = std::move(b).Finish(rootId);
    std::get<ClassObject>(doc.objects.at(rootId)).values = std::move(v);
    return doc;
}

// Members are found by name, so their order in the file does not matter. The record is filled in a
// local variable and the first bad field throws, so a caller gets a complete record or none.
PlayerData FromDocument(const Document& doc) {
    const auto* root = std::get_if<ClassObject>(&doc.Get(doc.rootId));
    // Only the class name is compared, not the library it is said to come from.
    if (root == nullptr || root->Name() != kPlayerDataClass) {
        throw FormatError("the file does not hold a " + std::string(kPlayerDataClass));
    }
    const ClassObject& c = *root;
    PlayerData p;
    p.Id = PrimitiveOf(doc, c, "Id", PrimitiveType::Int32).AsInt32();
    p.Name = TextOf(doc, c, "Name");
    p.CountryCode = TextOf(doc, c, "CountryCode");
    p.CreationDate = DateOf(doc, c, "CreationDate");
    p.LastLoginDate = DateOf(doc, c, "LastLoginDate");
    p.LoginDays = PrimitiveOf(doc, c, "LoginDays", PrimitiveType::Int16).AsInt16();
    p.LoginsLastDay = PrimitiveOf(doc, c, "LoginsLastDay", PrimitiveType::Int16).AsInt16();
    p.Xp = PrimitiveOf(doc, c, "Xp", PrimitiveType::Int32).AsInt32();
    p.MaximumEnergy = PrimitiveOf(doc, c, "MaximumEnergy", PrimitiveType::Byte).AsByte();
    p.SwingPower = PrimitiveOf(doc, c, "SwingPower", PrimitiveType::Byte).AsByte();
    p.FlyEnergyBoost = PrimitiveOf(doc, c, "FlyEnergyBoost", PrimitiveType::Byte).AsByte();
    p.RestorationRate = PrimitiveOf(doc, c, "RestorationRate", PrimitiveType::Byte).AsByte();
    p.AutoTarget = PrimitiveOf(doc, c, "AutoTarget", PrimitiveType::Byte).AsByte();
    p.Spiders = PrimitiveOf(doc, c, "Spiders", PrimitiveType::Int32).AsInt32();
    for (const Value* e : ListOf(doc, c, "Accessories")) {
        const int32_t s = EnumOf(doc, *e, kAccessoryStatusClass, "Accessories");
        // Statuses run from 0 to 2; the test comes before the cast so that no unknown status
        // enters the record.
        if (s < 0 || s > 2) {
            Bad("Accessories", "no accessory status has the value " + std::to_string(s));
        }
        p.Accessories.push_back(static_cast<AccessoryStatus>(s));
    }
    p.Milestone = PrimitiveOf(doc, c, "Milestone", PrimitiveType::Byte).AsByte();
    p.RecordDistance = PrimitiveOf(doc, c, "RecordDistance", PrimitiveType::Int32).AsInt32();
    p.SpiderMenuChecked = PrimitiveOf(doc, c, "SpiderMenuChecked", PrimitiveType::Boolean).AsBoolean();
    p.IntroPlayed = PrimitiveOf(doc, c, "IntroPlayed", PrimitiveType::Boolean).AsBoolean();
    p.TutorialCompleted = PrimitiveOf(doc, c, "TutorialCompleted", PrimitiveType::Boolean).AsBoolean();
    p.VideoWatched = PrimitiveOf(doc, c, "VideoWatched", PrimitiveType::Boolean).AsBoolean();
    for (const Value* e : ListOf(doc, c, "OwnAds")) {
        // Checked for each element, because ListOf guarantees only that the elements exist, not
        // what they hold.
        if (e->kind != Value::Kind::Primitive || e->primitive.type != PrimitiveType::Byte) {
            Bad("OwnAds", "expected Byte elements");
        }
        p.OwnAds.push_back(e->primitive.AsByte());
    }
    // Two checks in a row: EnumOf makes sure the value has the right shape, SpiderOf that its
    // number is a known spider type.
    p.SelectedSpider =
        SpiderOf(EnumOf(doc, MemberOf(doc, c, "SelectedSpider"), kSpiderTypeClass, "SelectedSpider"),
                 "SelectedSpider");
    p.SelectedAccessory = PrimitiveOf(doc, c, "SelectedAccessory", PrimitiveType::Byte).AsByte();
    return p;
}

// The cast keeps the low eight bits, so sums wrap: 0xA0 + 0x6B is 0x10B and is stored as 0x0B. The
// input is left unchanged.
std::vector<uint8_t> Shift(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(b + kByteOffset);
    }
    return out;
}

// Exact inverse of Shift for every byte value: 0x0B - 0x6B wraps round to 0xA0.
std::vector<uint8_t> Unshift(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(b - kByteOffset);
    }
    return out;
}

// The result is the plain stream, still without the byte offset.
std::vector<uint8_t> Encode(const PlayerData& data) {
    return Write(ToDocument(data));
}

// Expects bytes that have already been through Unshift. A failure at either stage reaches the
// caller as an exception.
PlayerData Decode(std::span<const uint8_t> bytes) {
    return FromDocument(Read(bytes));
}

// Stores the text as the root object itself, with no class around it. Unlike TextValue it keeps an
// empty text as a string and does not turn it into null, since DecodeText needs a string at the
// root.
std::vector<uint8_t> EncodeText(const std::string& text) {
    if (!Vantorel::Serialization::Utf8::IsValid(text)) {
        // A secret must not be altered silently; the caller reports the failure.
        throw FormatError("the text is not valid UTF-8");
    }
    DocumentBuilder b;
    const int32_t id = b.AddString(text);
    return Write(std::move(b).Finish(id));
}

std::string DecodeText(std::span<const uint8_t> bytes) {
    const Document doc = Read(bytes);
    // A stream with a different root, such as a player record, gives null here and is refused.
    const auto* s = std::get_if<StringObject>(&doc.Get(doc.rootId));
    if (s == nullptr) {
        throw FormatError("the file does not hold a text");
    }
    return s->value;
}

}  // namespace Wispmarsh::PlayerDataFormat
