/*
 * Frames a message in place: the type byte and an empty size field go first, and the size is
 * filled in once the body is complete.
 */
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"

namespace Vantorel::TCP {

namespace {

constexpr uint8_t kPackageType = 2;
constexpr int32_t kHeaderSize = 5;

}  // namespace

bool PackageFraming::Open(Commands::CommandObjectWriter& writer) {
    return writer.Put(kPackageType) && writer.Skip(4);
}

bool PackageFraming::Close(Commands::CommandObjectWriter& writer) {
    // With Offset 0 and Position 12 the size is 7, since the 5 header bytes do not count.
    const int32_t size = writer.Position() - writer.Offset() - kHeaderSize;
    const int32_t end = writer.Position();
    writer.SetPosition(writer.Offset() + 1);
    const bool ok = writer.Put(size);
    writer.SetPosition(end);
    return ok;
}

}  // namespace Vantorel::TCP

template class Vantorel::Commands::CommandObjectWriteHandler<Vantorel::TCP::PackageFraming>;
