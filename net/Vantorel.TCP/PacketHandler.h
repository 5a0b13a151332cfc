// PacketHandler: cuts a TCP byte stream into keep-alives and command packages.
//
//   container.unprocessedData.Append(received);
//   handler.HandleIncommingData(container, connection, commandHandler, &EnumInfoOf<Command>());
//
// One call consumes everything it was given: it raises OnKeepAlive(state, nullptr) per keep-alive
// and calls commandHandler.HandleCommand(reader, state) per complete package, in stream order; a
// package cut short waits in the container for later calls. It returns the result of the last
// command handled (true when none). A byte that is no package type, or a size field <= 0 or above
// the container's maxPackageSize, throws TcpFramingException: the connection must close, as the
// stream can no longer be cut. Any error first resets the package being assembled.
#pragma once

#include <stdexcept>
#include <string>

#include "net/Vantorel.Commands/ICommandHandler.h"
#include "net/Vantorel.Commands/Task.h"
#include "net/Vantorel.Serialization/EnumTraits.h"
#include "net/Vantorel.Serialization/Event.h"
#include "net/Vantorel.TCP/DataContainer.h"

namespace Vantorel::TCP {

class TcpFramingException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PacketHandler {
public:
    // Listeners take (state, reference); the reference is always null for TCP keep-alives.
    Serialization::Event<void*, void*> OnKeepAlive;

    bool HandleIncommingData(DataContainer& container, void* state, Commands::ICommandHandler& commandHandler,
                             const Serialization::EnumInfo* commandType);

    // The same with a handler that answers asynchronously; the container must stay alive and
    // untouched until the task has finished.
    Commands::Task<bool> HandleIncommingDataAsync(DataContainer& container, void* state,
                                                  Commands::ICommandHandlerAsync& commandHandler,
                                                  const Serialization::EnumInfo* commandType);

private:
    enum class Step { NeedMore, KeepAlive, Skipped, Command, Partial };
    // Advances the container by one step; for Step::Command, `body` receives the package body.
    static Step Advance(DataContainer& container, std::vector<uint8_t>& body);
};

}  // namespace Vantorel::TCP
