// Enumeration descriptions for the serializer.
//
// An enumeration becomes serializable by specialising EnumTraits with its full name and its
// declared members:
//
//   template <> struct EnumTraits<Color> {
//       static constexpr std::string_view FullName = "My.Color";
//       static constexpr std::array<EnumMember, 2> Members{{{"Red", 0}, {"Blue", 4}}};
//   };
//
// On the wire an enumeration is the index of its value among the members sorted ascending by
// value (compared as unsigned), so Blue above is the byte 1. EnumInfoOf<E>() is the run-time view
// used for names in logs and for readers that only know the enumeration at run time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Vantorel::Serialization {

struct EnumMember {
    std::string_view Name;
    // The member's value as the unsigned number of the same width as the underlying type.
    uint64_t Value;
};

template <class E>
struct EnumTraits;  // specialised per enumeration

template <class E>
concept SerializableEnum = std::is_enum_v<E> && requires {
    EnumTraits<E>::FullName;
    EnumTraits<E>::Members;
};

// The raw unsigned value of an enumeration value, as it is compared for ordering.
template <class E>
constexpr uint64_t EnumRawValue(E value) {
    using U = std::make_unsigned_t<std::underlying_type_t<E>>;
    return static_cast<uint64_t>(static_cast<U>(static_cast<std::underlying_type_t<E>>(value)));
}

struct EnumInfo {
    std::string_view FullName;
    // Members sorted ascending by unsigned value; declaration order does not matter.
    std::span<const EnumMember> SortedMembers;

    std::optional<size_t> IndexOf(uint64_t rawValue) const {
        for (size_t i = 0; i < SortedMembers.size(); ++i) {
            if (SortedMembers[i].Value == rawValue) {
                return i;
            }
        }
        return std::nullopt;
    }
    bool IsDefined(uint64_t rawValue) const { return IndexOf(rawValue).has_value(); }
    // The member's name, or the number in decimal when no member has that value.
    std::string NameOf(uint64_t rawValue) const {
        if (auto index = IndexOf(rawValue)) {
            return std::string(SortedMembers[*index].Name);
        }
        return std::to_string(rawValue);
    }
};

namespace Detail {

template <class E>
struct SortedEnum {
    static constexpr auto Sorted = [] {
        auto members = EnumTraits<E>::Members;
        // Insertion sort: constexpr and stable, and enumerations are short.
        for (size_t i = 1; i < members.size(); ++i) {
            for (size_t j = i; j > 0 && members[j].Value < members[j - 1].Value; --j) {
                std::swap(members[j], members[j - 1]);
            }
        }
        return members;
    }();
    static constexpr size_t Count = Sorted.size();
    static_assert(Count <= 256, "an enumeration with more than 256 members has no one-byte encoding");

    // Enumerations whose values are all below 256 get a direct value -> index table, so that
    // encoding a long list of them is one load per element.
    static constexpr bool SmallValues = [] {
        for (const auto& m : Sorted) {
            if (m.Value >= 256) {
                return false;
            }
        }
        return true;
    }();
    static constexpr auto IndexByValue = [] {
        std::array<int16_t, 256> table{};
        for (auto& entry : table) {
            entry = -1;
        }
        if constexpr (SmallValues) {
            for (size_t i = Count; i-- > 0;) {  // the first of equal values wins
                table[Sorted[i].Value] = static_cast<int16_t>(i);
            }
        }
        return table;
    }();
    // Sorted index -> member, for decoding lists without a branch per element.
    static constexpr auto ValueByIndex = [] {
        using U = std::make_unsigned_t<std::underlying_type_t<E>>;
        std::array<E, 256> table{};
        for (size_t i = 0; i < Count; ++i) {
            table[i] =
                static_cast<E>(static_cast<std::underlying_type_t<E>>(static_cast<U>(Sorted[i].Value)));
        }
        return table;
    }();
};

}  // namespace Detail

template <SerializableEnum E>
const EnumInfo& EnumInfoOf() {
    static const EnumInfo info{EnumTraits<E>::FullName,
                               std::span<const EnumMember>(Detail::SortedEnum<E>::Sorted)};
    return info;
}

// Index of a value among the sorted members, or nullopt for a value that is no member.
template <SerializableEnum E>
constexpr std::optional<size_t> EnumIndexOf(E value) {
    const uint64_t raw = EnumRawValue(value);
    if constexpr (Detail::SortedEnum<E>::SmallValues) {
        if (raw >= 256) {
            return std::nullopt;
        }
        const int16_t index = Detail::SortedEnum<E>::IndexByValue[raw];
        return index < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(index));
    }
    const auto& sorted = Detail::SortedEnum<E>::Sorted;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].Value == raw) {
            return i;
        }
    }
    return std::nullopt;
}

// The member at a sorted index, or nullopt when the index names no member.
template <SerializableEnum E>
constexpr std::optional<E> EnumFromIndex(size_t index) {
    const auto& sorted = Detail::SortedEnum<E>::Sorted;
    if (index >= sorted.size()) {
        return std::nullopt;
    }
    using U = std::make_unsigned_t<std::underlying_type_t<E>>;
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(static_cast<U>(sorted[index].Value)));
}

}  // namespace Vantorel::Serialization
