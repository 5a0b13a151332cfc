// Record descriptions: each record type publishes its serializable fields once, as a tuple of
// FieldInfo (name, kind, member pointer), by specialising RecordTraits:
//
//   template <> struct RecordTraits<Item> {
//       static constexpr std::string_view FullName = "My.Item";
//       static constexpr auto Fields = std::make_tuple(Field("Name", &Item::Name),
//                                                      Field("Id", &Item::Id));
//   };
//
// Declaration order plays no part on the wire: the serializer walks the fields sorted by name
// (FieldInfoComparer), here Id then Name. Other writers (for example a file format that records
// member names) can walk the same table with ForEachField / ForEachOrderedField.
// A derived record lists its base's fields too, e.g. std::tuple_cat(RecordTraits<Base>::Fields, ...).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/Vantorel.Serialization/DateTime.h"
#include "net/Vantorel.Serialization/EnumTraits.h"

namespace Vantorel::Serialization {

template <class T>
struct RecordTraits;  // specialised per record type

template <class T>
concept SerializableRecord = std::is_class_v<T> && std::is_default_constructible_v<T> && requires {
    RecordTraits<T>::FullName;
    RecordTraits<T>::Fields;
};

// The kinds of the record encoding. SByte, UShort and UInt are only reachable through the
// direct put/get operations; no record field may have them.
enum class FieldKind : uint8_t {
    Bool,
    Char,
    Byte,
    Short,
    Int,
    Float,
    Double,
    Long,
    ULong,
    Text,
    DateTime,
    Enum,
    Array,  // count <= 0 on reading leaves the field as the constructor set it
    List,   // count 0 on reading gives an empty list
    Dictionary,
    Record,
};

namespace Detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptionalVector : std::false_type {};
template <class T, class A>
struct IsOptionalVector<std::optional<std::vector<T, A>>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
}  // namespace Detail

template <class T>
constexpr bool IsVectorV = Detail::IsVector<T>::value;
template <class T>
constexpr bool IsMapV = Detail::IsMap<T>::value;

// std::optional<std::string> is a text that may be absent; std::optional<std::vector<T>> an
// array that may be absent. Both encode their absence as count 0.
template <class T>
constexpr bool IsOptionalTextV = std::is_same_v<T, std::optional<std::string>>;
template <class T>
constexpr bool IsOptionalVectorV = Detail::IsOptionalVector<T>::value;

template <class T>
constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return FieldKind::Bool;
    } else if constexpr (std::is_same_v<T, char16_t>) {
        return FieldKind::Char;
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return FieldKind::Byte;
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return FieldKind::Short;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return FieldKind::Int;
    } else if constexpr (std::is_same_v<T, float>) {
        return FieldKind::Float;
    } else if constexpr (std::is_same_v<T, double>) {
        return FieldKind::Double;
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return FieldKind::Long;
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return FieldKind::ULong;
    } else if constexpr (std::is_same_v<T, std::string> || IsOptionalTextV<T>) {
        return FieldKind::Text;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return FieldKind::DateTime;
    } else if constexpr (SerializableEnum<T>) {
        return FieldKind::Enum;
    } else if constexpr (IsOptionalVectorV<T>) {
        return FieldKind::Array;
    } else if constexpr (IsVectorV<T>) {
        return FieldKind::List;
    } else if constexpr (IsMapV<T>) {
        return FieldKind::Dictionary;
    } else if constexpr (SerializableRecord<T>) {
        return FieldKind::Record;
    } else {
        static_assert(sizeof(T) == 0, "this type has no record encoding");
    }
}

template <class Owner, class M>
struct FieldInfo {
    using OwnerType = Owner;
    using ValueType = M;

    std::string_view Name;
    M Owner::*Member;
    FieldKind Kind;

    template <class T>
    constexpr M& Get(T& obj) const {
        return obj.*Member;
    }
    template <class T>
    constexpr const M& Get(const T& obj) const {
        return obj.*Member;
    }
};

// A field of the kind its C++ type implies (std::vector is a list).
template <class Owner, class M>
constexpr FieldInfo<Owner, M> Field(std::string_view name, M Owner::*member) {
    return FieldInfo<Owner, M>{name, member, KindOf<M>()};
}

// A std::vector field with array semantics: on reading, a count <= 0 leaves the field untouched.
template <class Owner, class M>
constexpr FieldInfo<Owner, M> ArrayField(std::string_view name, M Owner::*member) {
    static_assert(IsVectorV<M> || IsOptionalVectorV<M>, "ArrayField needs a std::vector member");
    return FieldInfo<Owner, M>{name, member, FieldKind::Array};
}

// Orders field names: letters compare alphabetically ignoring case first, a prefix sorts first;
// names equal but for case put lower case first, and plain code-unit order decides the rest.
struct FieldInfoComparer {
    static constexpr char Fold(char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    static constexpr int Compare(std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto fa = static_cast<unsigned char>(Fold(a[i]));
            const auto fb = static_cast<unsigned char>(Fold(b[i]));
            if (fa != fb) {
                return fa < fb ? -1 : 1;
            }
        }
        if (a.size() != b.size()) {
            return a.size() < b.size() ? -1 : 1;
        }
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                // Same letter, different case: lower case first.
                return static_cast<unsigned char>(a[i]) > static_cast<unsigned char>(b[i]) ? -1 : 1;
            }
        }
        return 0;
    }

    constexpr bool operator()(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }
};

template <SerializableRecord T>
constexpr size_t FieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(RecordTraits<T>::Fields)>>;

namespace Detail {

template <class T>
struct FieldOrder {
    static constexpr size_t N = FieldCount<T>;
    static constexpr auto Names =
        std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.Name...}; },
                   RecordTraits<T>::Fields);
    static constexpr auto Order = [] {
        std::array<size_t, N> order{};
        for (size_t i = 0; i < N; ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [](size_t a, size_t b) { return FieldInfoComparer{}(Names[a], Names[b]); });
        return order;
    }();
    static constexpr bool Unique = [] {
        for (size_t i = 1; i < N; ++i) {
            if (FieldInfoComparer::Compare(Names[Order[i - 1]], Names[Order[i]]) == 0) {
                return false;
            }
        }
        return true;
    }();
    static_assert(Unique, "a record lists the same field name twice");
};

template <class T, class F, size_t... I>
constexpr bool ForEachOrderedFieldImpl(F&& f, std::index_sequence<I...>) {
    return (f(std::get<FieldOrder<T>::Order[I]>(RecordTraits<T>::Fields)) && ...);
}

}  // namespace Detail

// Field names in wire order.
template <SerializableRecord T>
constexpr std::array<std::string_view, FieldCount<T>> GetOrderedFields() {
    std::array<std::string_view, FieldCount<T>> names{};
    for (size_t i = 0; i < FieldCount<T>; ++i) {
        names[i] = Detail::FieldOrder<T>::Names[Detail::FieldOrder<T>::Order[i]];
    }
    return names;
}

// Calls f(fieldInfo) for each field in wire order while f returns true; returns false when
// f stopped the walk.
template <SerializableRecord T, class F>
constexpr bool ForEachOrderedField(F&& f) {
    return Detail::ForEachOrderedFieldImpl<T>(std::forward<F>(f), std::make_index_sequence<FieldCount<T>>{});
}

// Calls f(fieldInfo) for each field in the order the record lists them.
template <SerializableRecord T, class F>
constexpr void ForEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, RecordTraits<T>::Fields);
}

// Fewest bytes one value of T can take on the wire; bounds element counts read from outside.
template <class T>
constexpr size_t MinWireSize() {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> ||
                  SerializableEnum<T>) {
        return 1;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
        return sizeof(T);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return 8;
    } else if constexpr (std::is_same_v<T, std::string> || IsOptionalTextV<T> || IsVectorV<T> ||
                         IsOptionalVectorV<T> || IsMapV<T>) {
        return 4;
    } else if constexpr (SerializableRecord<T>) {
        return std::apply(
            [](const auto&... f) {
                return (size_t{0} + ... +
                        MinWireSize<typename std::remove_cvref_t<decltype(f)>::ValueType>());
            },
            RecordTraits<T>::Fields);
    } else {
        return 1;
    }
}

// The text form of an object for error reports: its ToString() when it has one, else the
// record's full type name.
template <class T>
std::string ObjectNameOf(const T& obj) {
    if constexpr (requires { std::string(obj.ToString()); }) {
        return std::string(obj.ToString());
    } else if constexpr (SerializableRecord<T>) {
        return std::string(RecordTraits<T>::FullName);
    } else {
        return std::string();
    }
}

}  // namespace Vantorel::Serialization
