// RankedKeys: an ordered set of (int32, int32) keys that also tells how many keys come before
// any key, for a leaderboard's order. Keys live in sorted blocks of a few hundred, next to each
// other in memory, with the blocks' last keys and a running count of their sizes kept apart:
// finding a place is a search through two small arrays and one block, and adding or removing a
// key moves at most one block's keys, without an allocation of its own.
//
//   RankedKeys keys;
//   keys.Insert({-distance, id});
//   size_t before = keys.CountBelow({-distance, INT_MIN});   // players with a longer distance
//   keys.ForEach([](const RankedKeys::Key& k) { return wantMore; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Wispmarsh::Server {

class RankedKeys {
public:
    using Key = std::pair<int32_t, int32_t>;

    // blockSize: the most keys a block holds before it is split (small ones only in tests).
    explicit RankedKeys(size_t blockSize = 512);

    // False when the key was there already.
    bool Insert(const Key& key);
    // False when the key was not there.
    bool Erase(const Key& key);
    // How many keys are smaller than key.
    size_t CountBelow(const Key& key) const;
    size_t Size() const { return _size; }

    // Calls visit with every key in order while it returns true.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& block : _blocks) {
            for (const Key& key : block) {
                if (!visit(key)) {
                    return;
                }
            }
        }
    }

private:
    // The first block whose last key is not below key; the last block when there is none.
    size_t BlockFor(const Key& key) const;
    void Split(size_t block);
    void Remove(size_t block);
    void Rebuild();  // the running counts, after blocks came or went
    void Add(size_t block, int delta);
    size_t KeysBefore(size_t block) const;

    size_t _blockSize;
    size_t _size = 0;
    std::vector<std::vector<Key>> _blocks;
    std::vector<Key> _last;        // each block's last key
    std::vector<int64_t> _counts;  // a Fenwick tree of the block sizes
};

}  // namespace Wispmarsh::Server
