// CommandObjectWriteHandler<Framing>: a transport's message builder. The body is always the
// command byte followed by the objects, built in place in a reused writer; the transport's
// Framing says what surrounds it:
//
//   struct Framing {
//       static bool Open(CommandObjectWriter& writer);   // before the body, e.g. a header
//       static bool Close(CommandObjectWriter& writer);  // after it, e.g. the body size
//   };
//
// TCP::CommandObjectWriteHandler and UDP::CommandObjectWriteHandler are the two instances; each
// is compiled once, in its transport's library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectWriter.h"

namespace Vantorel::Commands {

template <class Framing>
class CommandObjectWriteHandler {
public:
    using ObjectRef = Serialization::ObjectRef;
    using Writer = CommandObjectWriter;

    // False without a command or when a put fails (then the writer's contents must not be sent).
    // A command value above 255 throws std::overflow_error before anything is written.
    static bool NetSerialize(Writer& writer, std::span<const ObjectRef> customObjects) {
        if (!writer.Command) {
            return false;
        }
        const uint8_t command = writer.Command->ToByte();
        return Framing::Open(writer) && writer.Put(command) && writer.Serialize(customObjects) &&
               Framing::Close(writer);
    }
    static bool NetSerialize(Writer& writer, std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    // Reset(command), then the above.
    static bool NetSerialize(Writer& writer, CommandValue command, std::span<const ObjectRef> customObjects) {
        writer.Reset(command);
        return NetSerialize(writer, customObjects);
    }
    static bool NetSerialize(Writer& writer, CommandValue command,
                             std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, command,
                            std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    // A message around content that already holds a command byte and its objects.
    static bool NetSerializeRawData(Writer& writer, std::span<const uint8_t> content) {
        return Framing::Open(writer) && writer.Put(content) && Framing::Close(writer);
    }
    // A new writer's bytes, or none when building failed.
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        CommandValue command, std::span<const ObjectRef> customObjects) {
        Writer writer(command);
        if (!NetSerialize(writer, customObjects)) {
            return std::nullopt;
        }
        return writer.CopyData();
    }
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        CommandValue command, std::initializer_list<ObjectRef> customObjects) {
        return CreateNetserializedData(
            command, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
};

}  // namespace Vantorel::Commands
