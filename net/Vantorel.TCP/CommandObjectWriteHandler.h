// The TCP message builder: one package of the stream format
//   [type 2][int32 LE body size][body: command byte, objects]
// built in place in a reused writer; the caller sends the writer's first Position bytes.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectWriter.h"

namespace Vantorel::TCP {

class CommandObjectWriteHandler {
public:
    using ObjectRef = Serialization::ObjectRef;
    using Writer = Commands::CommandObjectWriter;

    // False without a command or when a put fails (then the size field is not written and the
    // writer's contents must not be sent). A command value above 255 throws std::overflow_error.
    static bool NetSerialize(Writer& writer, std::span<const ObjectRef> customObjects);
    static bool NetSerialize(Writer& writer, std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    // Reset(command), then the above.
    static bool NetSerialize(Writer& writer, Commands::CommandValue command,
                             std::span<const ObjectRef> customObjects);
    static bool NetSerialize(Writer& writer, Commands::CommandValue command,
                             std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, command,
                            std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    // A package around content that already holds a command byte and its objects.
    static bool NetSerializeRawData(Writer& writer, std::span<const uint8_t> content);
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        Commands::CommandValue command, std::span<const ObjectRef> customObjects);
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        Commands::CommandValue command, std::initializer_list<ObjectRef> customObjects) {
        return CreateNetserializedData(
            command, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
};

}  // namespace Vantorel::TCP
