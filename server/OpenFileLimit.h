// OpenFileLimit: every TCP connection takes a file descriptor. At start the server raises its
// soft limit on open files to the hard one, and lowers its connection limit to what the open
// files allow, keeping some for its database, key and event loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Wispmarsh::Server {

struct OpenFileRoom {
    uint64_t limit = 0;       // the soft limit now (after raising it)
    uint64_t raisedFrom = 0;  // the soft limit before; equal to limit when unchanged
    size_t inUse = 0;         // descriptors open now
    size_t connections = 0;   // connections the rest allows
};

// Descriptors kept for everything but the connections: the database and its journal, the key,
// log, sockets and wake-ups of the loops, and the ones a connection briefly takes while closing.
constexpr size_t ReservedDescriptors = 64;

// Raises the soft limit to the hard one and works out the room for connections.
OpenFileRoom RaiseOpenFileLimit();
// Descriptors this process has open.
size_t OpenDescriptors();

}  // namespace Wispmarsh::Server
