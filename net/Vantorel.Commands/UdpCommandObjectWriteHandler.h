// The UDP message builder: a bare command body (command byte, then the objects). The reliable
// messaging layer adds its own headers and copies the bytes into its fragments.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "net/Vantorel.Commands/CommandObjectWriter.h"

namespace Vantorel::UDP {

class CommandObjectWriteHandler {
public:
    using ObjectRef = Serialization::ObjectRef;
    using Writer = Commands::CommandObjectWriter;

    // False without a command or when a put fails. A command value above 255 throws
    // std::overflow_error before anything is written.
    static bool NetSerialize(Writer& writer, std::span<const ObjectRef> customObjects);
    static bool NetSerialize(Writer& writer, std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    static bool NetSerialize(Writer& writer, Commands::CommandValue command,
                             std::span<const ObjectRef> customObjects);
    static bool NetSerialize(Writer& writer, Commands::CommandValue command,
                             std::initializer_list<ObjectRef> customObjects) {
        return NetSerialize(writer, command,
                            std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
    // The content already holds a command byte and its objects.
    static bool NetSerializeRawData(Writer& writer, std::span<const uint8_t> content);
    // A new writer's bytes, or none when building failed.
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        Commands::CommandValue command, std::span<const ObjectRef> customObjects);
    static std::optional<std::vector<uint8_t>> CreateNetserializedData(
        Commands::CommandValue command, std::initializer_list<ObjectRef> customObjects) {
        return CreateNetserializedData(
            command, std::span<const ObjectRef>(customObjects.begin(), customObjects.size()));
    }
};

}  // namespace Vantorel::UDP
