// One headless frame over a tree of 10,000 nodes of which 1,000 carry an updating component.
// Reports the time per component update and the heap allocations per frame (steady state: 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/support/CountingAllocator.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace {

struct Spinner : Engine::Behaviour<Spinner> {
    float angle = 0;
    void Update() override { angle += Engine::Time::DeltaTime() * 90.0f; }
};

void BuildTree(Engine::Scene& scene, int nodes, int components) {
    // A bushy tree: 10 roots, each node with up to 10 children, breadth first.
    std::vector<Engine::Node*> open;
    int made = 0;
    for (int r = 0; r < 10 && made < nodes; ++r, ++made)
        open.push_back(&scene.CreateRoot("Root" + std::to_string(r)));
    std::size_t next = 0;
    while (made < nodes) {
        Engine::Node* parent = open[next++];
        for (int c = 0; c < 10 && made < nodes; ++c, ++made)
            // Appended, not "N" + ...: GCC 12 at -O3 reports a false -Wrestrict on that form here.
            open.push_back(parent->CreateChild(std::string("N").append(std::to_string(made))).get());
    }
    const int stride = nodes / components;
    for (int i = 0; i < components; ++i) open[static_cast<std::size_t>(i * stride)]->AddComponent<Spinner>();
}

void BM_HeadlessFrame(benchmark::State& state) {
    Engine::Time::Reset();
    Engine::Scene scene;
    BuildTree(scene, 10000, 1000);
    for (int i = 0; i < 10; ++i) scene.RunFrame(1.0f / 60);  // Start, capacity of the lists
    const std::uint64_t before = static_cast<std::uint64_t>(g_allocations.load());
    std::uint64_t frames = 0;
    for (auto _ : state) {
        scene.RunFrame(1.0f / 60);
        ++frames;
    }
    const std::uint64_t allocations = static_cast<std::uint64_t>(g_allocations.load()) - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // Each frame runs Update and LateUpdate (and about one FixedUpdate in six frames of five) per component.
    state.counters["ns_per_component_update"] = benchmark::Counter(
        static_cast<double>(frames) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames) * 1000);
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
