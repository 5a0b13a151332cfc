/*
 * Keeps a bounded set of clients and picks who must go when a limit is reached. An unidentified
 * client sits in two lists in admission order, one for the whole table and one for its address;
 * Identified, GiveWayLocked and Leave take it out of both through the iterators stored in its
 * entry. The counts drop as soon as a client gives way, while its entry lives on until Leave. One
 * mutex guards all of this, and the methods ending in Locked expect it to be held.
 */
#include "server/AdmissionTable.h"

namespace Wispmarsh::Server {

AdmissionTable::Place AdmissionTable::Admit(const asio::ip::address& address, std::weak_ptr<Member> member,
                                            Clock::time_point now) {
    // Outlives the lock's scope on purpose: GiveWay may lead straight to Leave, which takes the
    // same non-recursive mutex, and these references are also released with the mutex free.
    std::vector<std::shared_ptr<Member>> leaving;
    Place place;
    {
        std::lock_guard lock(_lock);
        const AddressKey key = AddressKey::Of(address);
        auto& byAddress = _addresses[key];
        uint64_t victim = 0;
        // The address limit is tested first, so a newcomer from a full address can displace only a
        // client of that address, even when the table is full too.
        if (byAddress.count >= _limits.perAddress) {
            victim = VictimLocked(byAddress.unidentified, now);
            place.verdict = Verdict::RefusedAddressFull;
        } else if (_active >= _limits.total) {
            victim = VictimLocked(_unidentified, now);
            place.verdict = Verdict::RefusedFull;
        } else {
            place.verdict = Verdict::Admitted;
        }
        if (place.verdict != Verdict::Admitted) {
            if (victim == 0) {
                // The lookup above may have just created this record; a refusal leaves no empty
                // one behind.
                if (byAddress.count == 0) {
                    _addresses.erase(key);
                }
                return place;
            }
            GiveWayLocked(victim, leaving);
            place.verdict = Verdict::AdmittedInPlaceOfAnother;
        }
        place.id = _nextId++;
        auto& entry = _entries[place.id];
        entry.address = key;
        entry.member = std::move(member);
        entry.admitted = now;
        // Appending keeps both lists oldest first, which VictimLocked relies on.
        entry.inAll = _unidentified.insert(_unidentified.end(), place.id);
        entry.inAddress = byAddress.unidentified.insert(byAddress.unidentified.end(), place.id);
        ++byAddress.count;
        ++_active;
    }
    for (auto& m : leaving) {
        m->GiveWay();
    }
    return place;
}

void AdmissionTable::Identified(uint64_t id) {
    std::lock_guard lock(_lock);
    auto it = _entries.find(id);
    // Identifying comes too late for a client giving way: its place already belongs to another.
    if (it != _entries.end() && !it->second.identified && !it->second.givingWay) {
        ForgetOrderLocked(it->second);
        it->second.identified = true;
    }
}

void AdmissionTable::Leave(uint64_t id) {
    std::lock_guard lock(_lock);
    auto it = _entries.find(id);
    if (it == _entries.end()) {
        return;
    }
    auto& entry = it->second;
    auto a = _addresses.find(entry.address);
    // A client that gave way has already been taken off the counts. With a per-address limit of 2,
    // the count goes from 2 to 1 and back to 2 as the newcomer enters, and the displaced client's
    // Leave must keep it at 2.
    if (!entry.givingWay) {
        ForgetOrderLocked(entry);
        --_active;
        if (a != _addresses.end()) {
            --a->second.count;
        }
    }
    if (a != _addresses.end() && a->second.count == 0) {
        _addresses.erase(a);
    }
    _entries.erase(it);
}

size_t AdmissionTable::Count() const {
    std::lock_guard lock(_lock);
    return _entries.size();
}

size_t AdmissionTable::CountOf(const asio::ip::address& address) const {
    std::lock_guard lock(_lock);
    auto it = _addresses.find(AddressKey::Of(address));
    return it == _addresses.end() ? 0 : it->second.count;
}

uint64_t AdmissionTable::VictimLocked(const std::list<uint64_t>& order, Clock::time_point now) const {
    // Admission order: the first is the oldest, and if it is still in its grace, so are the rest.
    if (order.empty()) {
        return 0;
    }
    const auto& entry = _entries.at(order.front());
    return now - entry.admitted >= _limits.grace ? order.front() : 0;
}

void AdmissionTable::GiveWayLocked(uint64_t id, std::vector<std::shared_ptr<Member>>& leaving) {
    auto& entry = _entries.at(id);
    ForgetOrderLocked(entry);
    entry.givingWay = true;
    --_active;
    // The address's entry stays (its caller may hold it); the leaving client's Leave tidies up.
    if (auto a = _addresses.find(entry.address); a != _addresses.end()) {
        --a->second.count;
    }
    // A member that no longer exists still frees its place; there is just nobody to tell.
    if (auto m = entry.member.lock()) {
        leaving.push_back(std::move(m));
    }
}

void AdmissionTable::ForgetOrderLocked(Entry& entry) {
    if (entry.identified || entry.givingWay) {
        return;  // already out of both orders
    }
    _unidentified.erase(entry.inAll);
    auto a = _addresses.find(entry.address);
    if (a != _addresses.end()) {
        a->second.unidentified.erase(entry.inAddress);
    }
}

}  // namespace Wispmarsh::Server
