// InputBudget: all connections' buffered input together stays within one budget. A connection
// reports how many bytes it holds for commands not yet complete; when the sum passes the
// budget, the connections whose incomplete command is the oldest give way until it fits again
// (a client that sends a large command steadily finishes it; one that stalls half-way is the
// one that holds memory for nothing).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Wispmarsh::Server {

class InputBudget {
public:
    using Clock = std::chrono::steady_clock;

    class Holder {
    public:
        virtual ~Holder() = default;
        // Called without the budget's lock, from the thread that found the budget exceeded;
        // the holder then drops its input soon and reports 0 (or Leave).
        virtual void OverBudget() = 0;
    };

    explicit InputBudget(size_t limit) : _limit(limit) {}

    // A connection's buffered bytes are now `bytes` (0: nothing incomplete). Returns how many
    // holders were told to give way.
    size_t Set(const void* key, const std::weak_ptr<Holder>& holder, size_t bytes);
    void Leave(const void* key) { Set(key, {}, 0); }

    size_t Held() const;
    size_t Limit() const { return _limit; }

private:
    struct Entry {
        size_t bytes = 0;
        std::weak_ptr<Holder> holder;
        bool told = false;
        std::list<const void*>::iterator order;
    };
    size_t _limit;
    mutable std::mutex _lock;
    size_t _held = 0;
    size_t _told = 0;               // bytes of holders already told
    std::list<const void*> _order;  // oldest incomplete input first
    std::unordered_map<const void*, Entry> _entries;
};

}  // namespace Wispmarsh::Server
