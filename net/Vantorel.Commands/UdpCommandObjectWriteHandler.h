// The UDP message builder: a bare command body (command byte, then the objects). The reliable
// messaging layer adds its own headers and copies the bytes into its fragments.
#pragma once

#include "net/Vantorel.Commands/CommandObjectWriteHandler.h"

namespace Vantorel::UDP {

struct BareFraming {
    static bool Open(Commands::CommandObjectWriter&) { return true; }
    static bool Close(Commands::CommandObjectWriter&) { return true; }
};

using CommandObjectWriteHandler = Commands::CommandObjectWriteHandler<BareFraming>;

}  // namespace Vantorel::UDP

extern template class Vantorel::Commands::CommandObjectWriteHandler<Vantorel::UDP::BareFraming>;
