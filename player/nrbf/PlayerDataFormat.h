// PlayerDataFormat: the player record and the secure id as MS-NRBF streams (the layout of the
// files "player.gd" and "secureid.gd" before their byte offset is applied).
//
// The record is written as the class Vantorel.Wispmarsh.Common.DTOs.PlayerData with every field
// typed, its lists as List`1 objects (_items, _size, _version), its enumeration as a boxed value
// (value__) and its dates as DateTime primitives. Reading accepts any encoding of that graph (inline
// or referenced strings and lists, reused metadata, untyped members) and refuses a stream that does
// not hold such a record, with a FormatError that says which field is wrong. Members the record
// does not have are skipped, so a file written by a later version still loads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"
#include "player/nrbf/Nrbf.h"

namespace Wispmarsh::PlayerDataFormat {

using Vantorel::Wispmarsh::Common::DTOs::PlayerData;

inline constexpr std::string_view kPlayerDataClass = "Vantorel.Wispmarsh.Common.DTOs.PlayerData";
inline constexpr std::string_view kLibraryName =
    "Vantorel.Wispmarsh.Common, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// The files store every byte of the stream shifted by this offset (mod 256).
inline constexpr uint8_t kByteOffset = 0x6B;
std::vector<uint8_t> Shift(std::span<const uint8_t> bytes);
std::vector<uint8_t> Unshift(std::span<const uint8_t> bytes);

Nrbf::Document ToDocument(const PlayerData& data);
PlayerData FromDocument(const Nrbf::Document& document);

std::vector<uint8_t> Encode(const PlayerData& data);
PlayerData Decode(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeText(const std::string& text);
// The stream's root must be a string.
std::string DecodeText(std::span<const uint8_t> bytes);

}  // namespace Wispmarsh::PlayerDataFormat
