// The heap behind Bullet: freed blocks serve the next request of their size, aligned as asked;
// large blocks go back to the heap; a block freed twice is kept once.
#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/physics/detail/BulletMemory.h"

using Engine::PhysicsDetail::BulletMemory;

namespace {

bool Aligned(const void* p, std::uintptr_t to) {
    return reinterpret_cast<std::uintptr_t>(p) % to == 0;
}

TEST(BulletMemory, FreedBlocksServeTheNextRequestsOfTheirSize) {
    // One call of takeAll draws 11 sizes 20 times, 220 blocks. The pairs 16 and 17, 512 and 513
    // step across a multiple of 16.
    const std::vector<std::size_t> sizes{1, 16, 17, 48, 56, 100, 512, 513, 1000, 4096, 70000};
    std::vector<void*> blocks;
    // ASSERT_TRUE in here returns from the lambda alone, so the test body goes on with the blocks
    // gathered so far.
    auto takeAll = [&] {
        for (int round = 0; round < 20; ++round)
            for (std::size_t n : sizes) {
                void* p = btAlignedAlloc(n, 16);
                ASSERT_TRUE(p);
                EXPECT_TRUE(Aligned(p, 16));
                std::memset(p, 0xab, n);  // the whole payload is usable
                blocks.push_back(p);
            }
    };
    takeAll();
    const auto taken = BulletMemory();
    for (void* p : blocks) btAlignedFree(p);
    const auto freed = BulletMemory();
    EXPECT_EQ(freed.inUse + blocks.size(), taken.inUse);
    // At least, not exactly: blocks freed before this test may be waiting too.
    EXPECT_GE(freed.waiting, blocks.size());

    // These pointers are already freed; if they stayed in the list, the last loop would free them
    // a second time.
    blocks.clear();
    takeAll();
    const auto again = BulletMemory();
    EXPECT_EQ(again.heapBlocks, taken.heapBlocks) << "the second round was served from the free lists";
    EXPECT_EQ(again.heapBytes, taken.heapBytes);
    EXPECT_EQ(again.inUse, taken.inUse);
    for (void* p : blocks) btAlignedFree(p);
}

TEST(BulletMemory, LargeAndOverAlignedBlocksGoBackToTheHeap) {
    const auto start = BulletMemory();
    for (int i = 0; i < 3; ++i) {
        void* big = btAlignedAlloc(3 << 20, 16);
        void* wide = btAlignedAlloc(200, 64);
        ASSERT_TRUE(big && wide);
        EXPECT_TRUE(Aligned(big, 16));
        EXPECT_TRUE(Aligned(wide, 64));
        std::memset(big, 1, 3 << 20);
        std::memset(wide, 1, 200);
        btAlignedFree(big);
        btAlignedFree(wide);
    }
    const auto end = BulletMemory();
    // heapBlocks counts draws and does not fall on a free: 3 rounds of 2 blocks add 6. heapBytes
    // does fall, so it ends where it began.
    EXPECT_EQ(end.heapBlocks, start.heapBlocks + 6) << "each one is drawn anew";
    EXPECT_EQ(end.heapBytes, start.heapBytes) << "and none is kept";
    EXPECT_EQ(end.waiting, start.waiting);
    EXPECT_EQ(end.inUse, start.inUse);
}

TEST(BulletMemory, ABlockFreedTwiceIsHandedOutOnce) {
    constexpr std::size_t kOddSize = 464;  // a size class the other tests leave alone
    void* p = btAlignedAlloc(kOddSize, 16);
    btAlignedFree(p);
    btAlignedFree(p);
    std::set<void*> handed;
    std::vector<void*> blocks;
    // Were p listed twice, the first two requests would both get it: 3 blocks, but only 2
    // addresses in the set.
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(btAlignedAlloc(kOddSize, 16));
        handed.insert(blocks.back());
    }
    EXPECT_EQ(handed.size(), blocks.size());
    for (void* b : blocks) btAlignedFree(b);
}

}  // namespace
