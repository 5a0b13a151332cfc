// BulletMemory: the heap behind every allocation Bullet makes in this program.
//
// A running world keeps allocating and freeing small blocks: broadphase tree nodes whenever an
// object joins or leaves, or moves between the tree of moving objects and the tree of resting ones
// (a pooled object moved by code does both), broadphase proxies, joint constraints. Here freed
// blocks wait in free lists by size and serve the next request of that size, so a world that has
// once reached its working size takes nothing more from the heap. Memory is drawn with operator
// new and kept for the program's life; blocks above 1 MiB are not kept.
//
//   PhysicsDetail::UseBulletMemory();          // before the first Bullet object; done by the module
//   auto stats = PhysicsDetail::BulletMemory(); // blocks drawn from the heap so far, ...
//
// The module installs it before main and again, to be sure, whenever a scene's physics system is
// made; nothing else may call btAlignedAllocSetCustomAligned. Under AddressSanitizer free blocks are
// poisoned, so a use after free inside Bullet is still reported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::PhysicsDetail {

struct BulletMemoryStats {
    std::uint64_t heapBlocks = 0;  // blocks ever drawn from the heap (kept and large ones)
    std::uint64_t heapBytes = 0;   // bytes of the kept blocks
    std::uint64_t inUse = 0;       // blocks Bullet holds now
    std::uint64_t waiting = 0;     // kept blocks free for reuse
};

void UseBulletMemory();
BulletMemoryStats BulletMemory();

}  // namespace Engine::PhysicsDetail
