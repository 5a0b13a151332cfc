// The TCP message builder: one package of the stream format
//   [type 2][int32 LE body size][body: command byte, objects]
// built in place in a reused writer; the caller sends the writer's first Position bytes.
// When building fails the size field is not written.
#pragma once

#include "net/Vantorel.Commands/CommandObjectWriteHandler.h"

namespace Vantorel::TCP {

struct PackageFraming {
    // The type byte and room for the body size.
    static bool Open(Commands::CommandObjectWriter& writer);
    // The body size, now that the body is complete.
    static bool Close(Commands::CommandObjectWriter& writer);
};

using CommandObjectWriteHandler = Commands::CommandObjectWriteHandler<PackageFraming>;

}  // namespace Vantorel::TCP

extern template class Vantorel::Commands::CommandObjectWriteHandler<Vantorel::TCP::PackageFraming>;
