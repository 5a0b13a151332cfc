#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"

namespace Vantorel::UDP {

bool CommandObjectWriteHandler::NetSerialize(Writer& writer, std::span<const ObjectRef> customObjects) {
    if (!writer.Command) {
        return false;
    }
    return writer.Put(writer.Command->ToByte()) && writer.Serialize(customObjects);
}

bool CommandObjectWriteHandler::NetSerialize(Writer& writer, Commands::CommandValue command,
                                             std::span<const ObjectRef> customObjects) {
    writer.Reset(command);
    return NetSerialize(writer, customObjects);
}

bool CommandObjectWriteHandler::NetSerializeRawData(Writer& writer, std::span<const uint8_t> content) {
    return writer.Put(content);
}

std::optional<std::vector<uint8_t>> CommandObjectWriteHandler::CreateNetserializedData(
    Commands::CommandValue command, std::span<const ObjectRef> customObjects) {
    Writer writer(command);
    if (!NetSerialize(writer, customObjects)) {
        return std::nullopt;
    }
    return writer.CopyData();
}

}  // namespace Vantorel::UDP
