// LossyRelay: a UDP relay on loopback between many game clients and one server that drops and
// delays datagrams in both directions, as a seeded loss model decides (a bad mobile network).
// Each client endpoint gets a socket of its own towards the server, so the server sees as
// many endpoints as there are clients (on loopback each from an address of its own in
// 127.1.0.0/16, so that no endpoint is reused while the server may remember it). The
// handshake (a new endpoint's first datagram) and its reply pass untouched (a client sends its
// handshake once and never repeats it); the reply is rewritten to point the client at the
// relay. A client silent for idleSeconds is forgotten and its socket closed.
//
//   LossyRelay relay({.serverPort = 27800, .dropPercent = 10, .jitterMs = 20});
//   ... clients use relay.Port() ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Wispmarsh::Soak {

struct RelayOptions {
    std::string host = "127.0.0.1";  // of the server and of the relay
    uint16_t port = 0;               // the relay's; 0: any free one
    uint16_t serverPort = 0;
    double dropPercent = 10;
    int32_t delayMs = 1;    // every datagram, each way
    int32_t jitterMs = 20;  // extra hold-back drawn from 0 .. jitterMs (reorders datagrams)
    double idleSeconds = 15;
    uint64_t seed = 1;
};

struct RelayCounts {
    int64_t clients = 0;  // client endpoints seen
    int64_t open = 0;     // of which still relayed
    int64_t forwarded = 0;
    int64_t dropped = 0;
    int64_t handshakes = 0;  // passed untouched
};

class LossyRelay {
public:
    // Binds and starts relaying on a thread of its own; throws std::system_error.
    explicit LossyRelay(const RelayOptions& options);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t Port() const;
    RelayCounts Counts() const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace Wispmarsh::Soak
