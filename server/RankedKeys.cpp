/*
 * Keeps a sorted set of unique keys in bounded sorted blocks, so an insert or erase mostly moves
 * keys within one block. _last holds each block's greatest key and finds the block by binary
 * search; _counts is a Fenwick tree of block sizes that tells how many keys lie in the blocks
 * before it. Single-key changes adjust the tree in place, while splitting, joining or removing
 * blocks rebuilds it. No block stays empty.
 */
#include "server/RankedKeys.h"

#include <algorithm>

namespace Wispmarsh::Server {

// At least 2, so a block that overflows at 3 keys splits into 1 and 2, neither empty.
RankedKeys::RankedKeys(size_t blockSize) : _blockSize(std::max<size_t>(blockSize, 2)) {}

// Picks the first block whose last key is not below the key, or the last block for a key above
// them all. Needs at least one block, or size() - 1 wraps.
size_t RankedKeys::BlockFor(const Key& key) const {
    const auto it = std::lower_bound(_last.begin(), _last.end(), key);
    const auto index = static_cast<size_t>(it - _last.begin());
    return std::min(index, _blocks.size() - 1);
}

bool RankedKeys::Insert(const Key& key) {
    if (_blocks.empty()) {
        _blocks.push_back({key});
        _last.push_back(key);
        _size = 1;
        Rebuild();
        return true;
    }
    const size_t b = BlockFor(key);
    auto& block = _blocks[b];
    const auto at = std::lower_bound(block.begin(), block.end(), key);
    if (at != block.end() && *at == key) {
        return false;
    }
    block.insert(at, key);
    _last[b] = block.back();
    ++_size;
    Add(b, 1);
    if (block.size() > _blockSize) {
        Split(b);
    }
    return true;
}

bool RankedKeys::Erase(const Key& key) {
    if (_blocks.empty()) {
        return false;
    }
    const size_t b = BlockFor(key);
    auto& block = _blocks[b];
    const auto at = std::lower_bound(block.begin(), block.end(), key);
    if (at == block.end() || *at != key) {
        return false;
    }
    block.erase(at);
    --_size;
    if (block.empty()) {
        Remove(b);
        return true;
    }
    _last[b] = block.back();
    Add(b, -1);
    // A block that shrank to a fraction joins its neighbour, so the blocks stay few.
    if (block.size() < _blockSize / 8 && b + 1 < _blocks.size() &&
        block.size() + _blocks[b + 1].size() <= _blockSize) {
        auto& next = _blocks[b + 1];
        // These keys are all lower than the neighbour's, so they go in front and its _last stays
        // right.
        next.insert(next.begin(), block.begin(), block.end());
        Remove(b);
    }
    return true;
}

size_t RankedKeys::CountBelow(const Key& key) const {
    if (_blocks.empty()) {
        return 0;
    }
    const size_t b = BlockFor(key);
    const auto& block = _blocks[b];
    return KeysBefore(b) +
           static_cast<size_t>(std::lower_bound(block.begin(), block.end(), key) - block.begin());
}

void RankedKeys::Split(size_t b) {
    auto& block = _blocks[b];
    std::vector<Key> upper(block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2), block.end());
    upper.reserve(_blockSize + 1);
    block.resize(block.size() / 2);
    _last[b] = block.back();
    _last.insert(_last.begin() + static_cast<std::ptrdiff_t>(b + 1), upper.back());
    // May move the blocks, so the block reference must not be used after this.
    _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
    Rebuild();
}

void RankedKeys::Remove(size_t b) {
    _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(b));
    _last.erase(_last.begin() + static_cast<std::ptrdiff_t>(b));
    Rebuild();
}

void RankedKeys::Rebuild() {
    _counts.assign(_blocks.size() + 1, 0);
    for (size_t i = 0; i < _blocks.size(); ++i) {
        _counts[i + 1] += static_cast<int64_t>(_blocks[i].size());
        // Adding the lowest set bit gives the parent: node 6 passes its sum to 8.
        const size_t parent = (i + 1) + ((i + 1) & (~(i + 1) + 1));
        if (parent <= _blocks.size()) {
            _counts[parent] += _counts[i + 1];
        }
    }
}

void RankedKeys::Add(size_t block, int delta) {
    for (size_t i = block + 1; i < _counts.size(); i += i & (~i + 1)) {
        _counts[i] += delta;
    }
}

size_t RankedKeys::KeysBefore(size_t block) const {
    int64_t sum = 0;
    // For block 6 this adds _counts[6] (blocks 4 and 5) and _counts[4] (blocks 0 to 3).
    for (size_t i = block; i > 0; i -= i & (~i + 1)) {
        sum += _counts[i];
    }
    return static_cast<size_t>(sum);
}

}  // namespace Wispmarsh::Server
