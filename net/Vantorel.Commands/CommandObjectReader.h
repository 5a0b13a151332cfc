// CommandObjectReader: one received command body, byte 0 being the command's numeric value and
// the command's objects following. The reader is positioned on byte 1; the handler reads the
// objects it expects for that command (normally with DeserializeData).
//
// A reader either owns its bytes (so a handler may move it to another thread and read it later)
// or views the caller's bytes (valid only while they live).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/Vantorel.Serialization/EnumTraits.h"
#include "net/Vantorel.Serialization/Serializer.h"

namespace Vantorel::Commands {

class CommandObjectReader : public Serialization::Serializer {
public:
    // Takes the bytes over. Any command byte is accepted, declared member or not. An empty body
    // throws std::out_of_range.
    CommandObjectReader(const Serialization::EnumInfo* commandType, std::vector<uint8_t>&& data)
        : Serializer(std::move(data)), _commandType(commandType), _command(GetByte()) {}
    // Views the caller's bytes without copying.
    CommandObjectReader(const Serialization::EnumInfo* commandType, std::span<const uint8_t> data)
        : Serializer(data), _commandType(commandType), _command(GetByte()) {}

    // The command's numeric value.
    uint8_t Command() const { return _command; }
    template <class E>
    E CommandAs() const {
        return static_cast<E>(_command);
    }
    const Serialization::EnumInfo* CommandType() const { return _commandType; }
    // The command's member name, or its number when the enumeration has no such member.
    std::string CommandName() const {
        return _commandType ? _commandType->NameOf(_command) : std::to_string(_command);
    }

private:
    const Serialization::EnumInfo* _commandType;
    uint8_t _command;
};

}  // namespace Vantorel::Commands
