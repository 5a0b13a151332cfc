// CommandObjectWriter: a Serializer that remembers which command it is building. The command
// byte itself is written by the transport's message builder (TCP or UDP CommandObjectWriteHandler);
// LocalSerialize writes only the objects.
//
// A connection keeps one writer and calls Reset(command) before each message, so sending never
// allocates once the buffer has grown to the largest message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "net/Vantorel.Serialization/Serializer.h"

namespace Vantorel::Commands {

// A command identifier of any enumeration, held by its numeric value.
struct CommandValue {
    int64_t Value = 0;

    constexpr CommandValue() = default;
    template <class E>
    requires std::is_enum_v<E>
    constexpr CommandValue(E command) : Value(static_cast<int64_t>(command)) {}
    constexpr explicit CommandValue(int64_t value) : Value(value) {}

    // The one-byte form on the wire; a value outside 0 ... 255 throws std::overflow_error.
    uint8_t ToByte() const {
        if (Value < 0 || Value > 255) {
            throw std::overflow_error("command value " + std::to_string(Value) + " does not fit into a byte");
        }
        return static_cast<uint8_t>(Value);
    }
    friend constexpr bool operator==(CommandValue a, CommandValue b) { return a.Value == b.Value; }
};

class CommandObjectWriter : public Serialization::Serializer {
public:
    // The command to be written; none makes every builder refuse.
    std::optional<CommandValue> Command;

    CommandObjectWriter() = default;
    explicit CommandObjectWriter(std::optional<CommandValue> command) : Command(command) {}
    CommandObjectWriter(std::optional<CommandValue> command, int32_t initialSize)
        : Serializer(initialSize), Command(command) {}
    // Over the caller's window, not growable.
    CommandObjectWriter(std::optional<CommandValue> command, std::span<uint8_t> data, int32_t offset,
                        int32_t length)
        : Serializer(data, offset, length), Command(command) {}

    // False without a command; else the objects, without the command itself.
    bool LocalSerialize(std::span<const Serialization::ObjectRef> customObjects) {
        return Command.has_value() && Serialize(customObjects);
    }
    bool LocalSerialize(std::initializer_list<Serialization::ObjectRef> customObjects) {
        return Command.has_value() && Serialize(customObjects);
    }

    // Sets the command and moves the cursor back to the window start for the next message.
    void Reset(std::optional<CommandValue> command) {
        Command = command;
        ResetPosition();
    }
};

}  // namespace Vantorel::Commands
