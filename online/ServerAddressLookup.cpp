/*
 * Resolves a host name to addresses without blocking the caller. FetchIPsFromDNS settles a literal
 * address at once and otherwise starts a worker that runs Lookup, which appends its results and
 * then raises _dnsFinished. The mutex guards the list, and the generation number ties a worker to
 * the state it started from. A new lookup adds to the existing list, so call Clear first to start
 * afresh.
 */
#include "online/ServerAddressLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Log.h"
#include "shell/Format.h"

namespace Wispmarsh {

void ServerAddressLookup::FetchIPsFromDNS(std::string host) {
    // Read on the calling thread: read inside the worker, it could miss a Clear made before the
    // worker got going.
    const uint64_t generation = _generation.load();
    Engine::Log::Info("Fetching IPs from DNS");
    if (auto literal = IpAddress::Parse(host)) {
        Engine::Log::Info("Host is set with IP. Skipping DNS lookup");
        // The address goes in before the flag is raised, so whoever sees the flag also finds the
        // address.
        AddServerIP(*literal);
        _dnsFinished = true;
        return;
    }
    // Detached: the resolver cannot be interrupted, and a quitting game must not wait for it.
    std::thread([host = std::move(host), generation] { Lookup(host, generation); }).detach();
}

void ServerAddressLookup::Lookup(const std::string& host, uint64_t generation) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<IpAddress> found;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket kind
    addrinfo* result = nullptr;
    const int code = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (code == 0) {
        for (addrinfo* entry = result; entry; entry = entry->ai_next) {
            char text[NI_MAXHOST] = {};
            // NI_NUMERICHOST only turns the address into text; no reverse name lookup is made.
            if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                            NI_NUMERICHOST) != 0)
                continue;
            if (auto address = IpAddress::Parse(text)) {
                if (std::find(found.begin(), found.end(), *address) == found.end()) found.push_back(*address);
            }
        }
        freeaddrinfo(result);
    } else {
        std::string message = code == EAI_SYSTEM ? std::string("system error") : gai_strerror(code);
        // Shortens the reason to one word of at most 20 characters: "Name or service not known"
        // becomes "Nameorservicenotknow".
        message.erase(std::remove(message.begin(), message.end(), ' '), message.end());
        if (message.size() > 20) message.resize(20);
        Engine::Log::Info("Dns Lookup ecxeption: " + message);
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    bool empty = true;
    {
        // Check and insert share one lock with Clear, so the list cannot be cleared between them.
        // A failed lookup passes through here too, with nothing to insert.
        std::lock_guard lock(_serverIPsLock);
        // A Clear since the start (the game went to the background) makes this answer stale.
        if (_generation.load() != generation) return;
        _serverIPs.insert(_serverIPs.end(), found.begin(), found.end());
        empty = _serverIPs.empty();
    }
    if (empty) Engine::Log::Warning("ps_dns_lookup_failed");
    Engine::Log::Info(Format("Dns Lookup time: {0:n0} ms", {elapsedMs}));
    if (elapsedMs > slowLookupMs) Engine::Log::Warning("ps_slow_dns_lookup");
    // Finished only once its lines are written: whoever waits for the answer sees them too.
    std::lock_guard lock(_serverIPsLock);
    // The lock was released while logging, so a Clear may have come since; its unfinished state
    // must then stand.
    if (_generation.load() == generation) _dnsFinished = true;
}

std::vector<IpAddress> ServerAddressLookup::ServerIPs() {
    std::lock_guard lock(_serverIPsLock);
    return _serverIPs;
}

// Neither checks for duplicates nor marks the lookup finished; that is left to the caller.
void ServerAddressLookup::AddServerIP(const IpAddress& address) {
    std::lock_guard lock(_serverIPsLock);
    _serverIPs.push_back(address);
}

void ServerAddressLookup::Clear() {
    std::lock_guard lock(_serverIPsLock);
    // Raised under the lock, so a worker holding it sees either the old generation with the old
    // list or the new one with an empty list.
    ++_generation;
    _serverIPs.clear();
    _dnsFinished = false;
}

}  // namespace Wispmarsh
