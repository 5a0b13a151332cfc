#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"

#include "net/Vantorel.Serialization/FastBitConverter.h"

namespace Vantorel::TCP {

namespace {

constexpr uint8_t kPackageType = 2;
constexpr int32_t kHeaderSize = 5;

// Writes the body size after the type byte once the body is complete.
bool FinishPackage(CommandObjectWriteHandler::Writer& writer) {
    const int32_t size = writer.Position() - writer.Offset() - kHeaderSize;
    const int32_t end = writer.Position();
    writer.SetPosition(writer.Offset() + 1);
    const bool ok = writer.Put(size);
    writer.SetPosition(end);
    return ok;
}

}  // namespace

bool CommandObjectWriteHandler::NetSerialize(Writer& writer, std::span<const ObjectRef> customObjects) {
    if (!writer.Command) {
        return false;
    }
    const uint8_t command = writer.Command->ToByte();
    if (!writer.Put(kPackageType) || !writer.Skip(4) || !writer.Put(command) ||
        !writer.Serialize(customObjects)) {
        return false;
    }
    return FinishPackage(writer);
}

bool CommandObjectWriteHandler::NetSerialize(Writer& writer, Commands::CommandValue command,
                                             std::span<const ObjectRef> customObjects) {
    writer.Reset(command);
    return NetSerialize(writer, customObjects);
}

bool CommandObjectWriteHandler::NetSerializeRawData(Writer& writer, std::span<const uint8_t> content) {
    if (!writer.Put(kPackageType) || !writer.Skip(4) || !writer.Put(content)) {
        return false;
    }
    return FinishPackage(writer);
}

std::optional<std::vector<uint8_t>> CommandObjectWriteHandler::CreateNetserializedData(
    Commands::CommandValue command, std::span<const ObjectRef> customObjects) {
    Writer writer(command);
    if (!NetSerialize(writer, customObjects)) {
        return std::nullopt;
    }
    return writer.CopyData();
}

}  // namespace Vantorel::TCP
