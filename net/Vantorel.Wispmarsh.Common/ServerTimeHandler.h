// ServerTimeHandler: the offset from this machine's UTC clock to the server's, set once the
// server time is known and read anywhere.
#pragma once

#include <atomic>

#include "net/Vantorel.Serialization/DateTime.h"

namespace Vantorel::Wispmarsh::Common::Handlers {

class ServerTimeHandler {
public:
    static double TimeDifferenceInSec() { return _timeDifferenceInSec.load(std::memory_order_relaxed); }
    // Setting the offset also marks this process as the client side.
    static void SetTimeDifferenceInSec(double seconds) {
        _timeDifferenceInSec.store(seconds, std::memory_order_relaxed);
        _clientSide.store(true, std::memory_order_relaxed);
    }
    static bool ClientSide() { return _clientSide.load(std::memory_order_relaxed); }
    static void SetClientSide(bool clientSide) { _clientSide.store(clientSide, std::memory_order_relaxed); }
    // Local UTC time plus the offset.
    static Serialization::DateTime UtcNow() {
        return Serialization::DateTime::UtcNow().AddSeconds(TimeDifferenceInSec());
    }

private:
    static inline std::atomic<double> _timeDifferenceInSec{0.0};
    static inline std::atomic<bool> _clientSide{false};
};

}  // namespace Vantorel::Wispmarsh::Common::Handlers
