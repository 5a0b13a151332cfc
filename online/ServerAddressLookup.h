// ServerAddressLookup: the game server's addresses, found by the system resolver on a worker
// thread so that the main thread never waits for a name server.
//
//   ServerAddressLookup::FetchIPsFromDNS("play.example.org");   // returns at once
//   ... every frame: if (ServerAddressLookup::DnsFinished()) ips = ServerAddressLookup::ServerIPs();
//
// A host that is already a literal IP address is taken as it is, without the resolver. Clear()
// forgets the list (under its lock) and marks the lookup unfinished; a worker still running
// from before then drops its answer, so a slow lookup never refills a list cleared after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "online/IpAddress.h"

namespace Wispmarsh {

class ServerAddressLookup {
public:
    // A lookup longer than this is logged as slow.
    static constexpr double slowLookupMs = 1000;

    static void FetchIPsFromDNS(std::string host);
    static bool DnsFinished() { return _dnsFinished.load(); }
    // A copy of the addresses, in the resolver's order.
    static std::vector<IpAddress> ServerIPs();
    static void AddServerIP(const IpAddress& address);
    static void Clear();

private:
    // The lookup itself; runs on the worker (or at once for a literal address).
    static void Lookup(const std::string& host, uint64_t generation);

    static inline std::mutex _serverIPsLock;
    static inline std::vector<IpAddress> _serverIPs;
    static inline std::atomic<bool> _dnsFinished{false};
    static inline std::atomic<uint64_t> _generation{0};
};

}  // namespace Wispmarsh
