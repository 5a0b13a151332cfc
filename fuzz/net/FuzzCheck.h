// Shared helpers of the net fuzzers: a decoded value must encode and decode to itself.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/Vantorel.Serialization/Serializer.h"

namespace FuzzNet {

template <class T>
std::vector<uint8_t> Encode(const T& value) {
    Vantorel::Serialization::Serializer writer;
    if (!writer.SerializeData(value)) {
        std::fprintf(stderr, "a decoded value could not be encoded\n");
        std::abort();
    }
    return writer.CopyData();
}

// Compared as bytes, so that NaN payloads count as equal.
template <class T>
void CheckRoundTrip(const T& value) {
    const std::vector<uint8_t> first = Encode(value);
    Vantorel::Serialization::Serializer reader{std::span<const uint8_t>(first)};
    T again{};
    reader.DeserializeData(again);
    if (reader.AvailableBytes() != 0 || Encode(again) != first) {
        std::fprintf(stderr, "round trip changed a decoded value\n");
        std::abort();
    }
}

// Reads one T; when that works, checks that it round-trips.
template <class T>
bool TryRead(Vantorel::Serialization::Serializer& reader) {
    T value{};
    try {
        reader.DeserializeData(value);
    } catch (const Vantorel::Serialization::SerializerException&) {
        return false;
    }
    CheckRoundTrip(value);
    return true;
}

}  // namespace FuzzNet
