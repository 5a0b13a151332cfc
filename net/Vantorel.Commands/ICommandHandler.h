// The application's side of a transport: every complete received command is handed to
// HandleCommand with the transport's opaque reference (the connection it came from).
// The reader is the handler's to keep: it may be moved out (e.g. queued for another thread).
// Returning false reports a handling error; the transport logs it and carries on.
#pragma once

#include "net/Vantorel.Commands/CommandObjectReader.h"
#include "net/Vantorel.Commands/Task.h"

namespace Vantorel::Commands {

class ICommandHandler {
public:
    virtual ~ICommandHandler() = default;
    virtual bool HandleCommand(CommandObjectReader& rCmd, void* commandRef) = 0;
};

// The same contract for handlers that finish their work asynchronously.
class ICommandHandlerAsync {
public:
    virtual ~ICommandHandlerAsync() = default;
    virtual Task<bool> HandleCommandAsync(CommandObjectReader& rCmd, void* commandRef) = 0;
};

}  // namespace Vantorel::Commands
