/*
 * Tracks unfinished input per key, with a running sum and an age list, and picks which holders
 * must give way when the sum passes the limit.
 */
#include "server/InputBudget.h"

#include <vector>

namespace Wispmarsh::Server {

size_t InputBudget::Set(const void* key, const std::weak_ptr<Holder>& holder, size_t bytes) {
    // Strong references keep the holders alive until they are called after the lock is released;
    // OverBudget may then call Set again without deadlock.
    std::vector<std::shared_ptr<Holder>> over;
    {
        std::lock_guard lock(_lock);
        auto it = _entries.find(key);
        if (bytes == 0) {
            if (it != _entries.end()) {
                _held -= it->second.bytes;
                if (it->second.told) {
                    _told -= it->second.bytes;
                }
                _order.erase(it->second.order);
                _entries.erase(it);
            }
            return 0;
        }
        // Only a new key joins at the back; later reports keep its age until a 0 removes it.
        if (it == _entries.end()) {
            it = _entries.emplace(key, Entry{0, holder, false, _order.insert(_order.end(), key)}).first;
        }
        auto& entry = it->second;
        _held += bytes;
        _held -= entry.bytes;
        if (entry.told) {
            _told += bytes;
            _told -= entry.bytes;
        }
        entry.bytes = bytes;
        // Oldest first, until what is left fits; those already told still count until they go.
        for (auto o = _order.begin(); o != _order.end() && _held - _told > _limit; ++o) {
            auto& candidate = _entries.at(*o);
            if (candidate.told) {
                continue;
            }
            candidate.told = true;
            _told += candidate.bytes;
            // An expired holder is marked but not counted in the result.
            if (auto h = candidate.holder.lock()) {
                over.push_back(std::move(h));
            }
        }
    }
    for (auto& h : over) {
        h->OverBudget();
    }
    return over.size();
}

size_t InputBudget::Held() const {
    std::lock_guard lock(_lock);
    return _held;
}

}  // namespace Wispmarsh::Server
