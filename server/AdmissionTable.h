// AdmissionTable: the server's places for connected clients, TCP and UDP together. A client is
// admitted while there is room overall and for its source address (many players share one
// address behind a carrier's NAT, so the per-address share is large). When either is full, the
// oldest client of that scope that never identified itself gives way to the newcomer, once it
// had a grace period to do so; only when there is none is the newcomer refused. Identified
// players are never pushed out.
//
//   auto place = table.Admit(address, session, now);     // session: weak_ptr<AdmissionTable::Member>
//   if (place.verdict is a refusal) close it; else keep place.id
//   table.Identified(place.id);  ... table.Leave(place.id);
#pragma once

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/AddressKey.h"

namespace Wispmarsh::Server {

class AdmissionTable {
public:
    using Clock = std::chrono::steady_clock;

    // A client in the table. GiveWay is called from any thread, without the table's lock; the
    // client then closes soon and calls Leave.
    class Member {
    public:
        virtual ~Member() = default;
        virtual void GiveWay() = 0;
    };

    struct Limits {
        size_t total = 10000;
        size_t perAddress = 1000;
        // How long a new client may take to identify itself before it can be pushed out.
        Clock::duration grace = std::chrono::seconds(1);
    };

    enum class Verdict {
        Admitted,
        AdmittedInPlaceOfAnother,  // an unidentified client gives way
        RefusedFull,
        RefusedAddressFull,
    };
    struct Place {
        Verdict verdict = Verdict::RefusedFull;
        uint64_t id = 0;  // 0 when refused
        bool Admitted() const { return id != 0; }
    };

    explicit AdmissionTable(Limits limits) : _limits(limits) {}

    Place Admit(const asio::ip::address& address, std::weak_ptr<Member> member, Clock::time_point now);
    // The client identified itself: it keeps its place.
    void Identified(uint64_t id);
    void Leave(uint64_t id);

    // Clients in the table, those giving way included until they leave.
    size_t Count() const;
    size_t CountOf(const asio::ip::address& address) const;
    const Limits& Limit() const { return _limits; }

private:
    struct Entry {
        AddressKey address;
        std::weak_ptr<Member> member;
        Clock::time_point admitted;
        bool givingWay = false;
        bool identified = false;
        std::list<uint64_t>::iterator inAll;      // valid while unidentified
        std::list<uint64_t>::iterator inAddress;  // likewise
    };
    struct AddressEntry {
        size_t count = 0;                  // clients, those giving way excluded
        std::list<uint64_t> unidentified;  // oldest first
    };

    // The oldest unidentified client of `order` past its grace; 0 when there is none.
    uint64_t VictimLocked(const std::list<uint64_t>& order, Clock::time_point now) const;
    void GiveWayLocked(uint64_t id, std::vector<std::shared_ptr<Member>>& leaving);
    void ForgetOrderLocked(Entry& entry);

    Limits _limits;
    mutable std::mutex _lock;
    uint64_t _nextId = 1;
    size_t _active = 0;  // clients, those giving way excluded
    std::unordered_map<uint64_t, Entry> _entries;
    std::unordered_map<AddressKey, AddressEntry, AddressKeyHash> _addresses;
    std::list<uint64_t> _unidentified;  // oldest first
};

}  // namespace Wispmarsh::Server
