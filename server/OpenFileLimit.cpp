/*
 * Raises the soft descriptor limit, then subtracts what is open and reserved to get the room for
 * connections.
 */
#include "server/OpenFileLimit.h"

#include <sys/resource.h>

#include <filesystem>

namespace Wispmarsh::Server {

size_t OpenDescriptors() {
    std::error_code ec;
    size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++count;
    }
    return count > 0 ? count - 1 : 0;  // the listing's own descriptor
}

OpenFileRoom RaiseOpenFileLimit() {
    OpenFileRoom room;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // With the limit unknown, connections are left unbounded.
        room.connections = SIZE_MAX;
        return room;
    }
    room.raisedFrom = limit.rlim_cur;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // A refused raise leaves the old limit in the sums below.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    room.limit = limit.rlim_cur;
    room.inUse = OpenDescriptors();
    if (limit.rlim_cur == RLIM_INFINITY) {
        room.connections = SIZE_MAX;
        return room;
    }
    const uint64_t taken = room.inUse + ReservedDescriptors;
    // With a limit of 1024 and 10 open, 1024 - 74 = 950; a limit at or below the taken count gives
    // 0 instead of wrapping around.
    room.connections = limit.rlim_cur > taken ? static_cast<size_t>(limit.rlim_cur - taken) : 0;
    return room;
}

}  // namespace Wispmarsh::Server
