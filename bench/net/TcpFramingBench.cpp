// TCP framing throughput: 1 KiB packages arriving in 64 KiB chunks, cut and handed to a command
// handler, against memcpy of the same chunks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchRatios.h"
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.TCP/PacketHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"

namespace {

using namespace Vantorel;

constexpr size_t kPackageSize = 1024;
constexpr size_t kChunkSize = 64 * 1024;
constexpr size_t kStreamSize = 64 * kChunkSize;  // 4 MiB, so chunk edges fall inside packages

// Stands in for a real command handler at next to no cost: it counts each command and adds up what
// the reader reports as left, without reading the body, so the timing is mostly the framing
// itself.
struct CountingHandler : Commands::ICommandHandler {
    uint64_t commands = 0;
    uint64_t bodyBytes = 0;
    bool HandleCommand(Commands::CommandObjectReader& reader, void*) override {
        ++commands;
        bodyBytes += static_cast<uint64_t>(reader.AvailableBytes());
        return true;
    }
};

std::vector<uint8_t> BuildStream() {
    // A 1024-byte package: 5 header bytes, the command byte and 1018 payload bytes.
    const std::vector<uint8_t> payload(kPackageSize - 6, 0xA5);
    Commands::CommandObjectWriter writer(Wispmarsh::Common::Enums::Command::GetLeaderboards, 2048);
    TCP::CommandObjectWriteHandler::NetSerialize(writer, {});
    writer.Put(std::span<const uint8_t>(payload));
    // The size has to be taken before the position moves back. It leaves out the 5 header bytes,
    // so a writer standing at 1024 gives 1019: the command byte plus 1018 of payload.
    const int32_t size = writer.Position() - 5;
    // The size is known only once the body is written, so it is patched in afterwards at offset 1,
    // and the position then goes back to the package's end before the copy is taken.
    writer.SetPosition(1);
    writer.Put(size);
    writer.SetPosition(static_cast<int32_t>(kPackageSize));
    const auto package = writer.CopyData();
    std::vector<uint8_t> stream;
    // A package that straddles the end keeps later rounds aligned differently, as on a real link.
    while (stream.size() + kPackageSize <= kStreamSize) {
        // Only whole packages go in: 4194304 / 1024 gives 4096 of them.
        stream.insert(stream.end(), package.begin(), package.end());
    }
    return stream;
}

void BM_TcpFraming_1KiBPackages_64KiBChunks(benchmark::State& state) {
    const std::vector<uint8_t> stream = BuildStream();
    // Container and handler outlive the iterations, so bytes left over from one chunk or round are
    // still there for the next.
    TCP::DataContainer container(100000);
    TCP::PacketHandler handler;
    CountingHandler counter;
    const auto* type = &Serialization::EnumInfoOf<Wispmarsh::Common::Enums::Command>();
    for (auto _ : state) {
        for (size_t offset = 0; offset < stream.size(); offset += kChunkSize) {
            const size_t n = std::min(kChunkSize, stream.size() - offset);
            container.unprocessedData.Append(std::span<const uint8_t>(stream.data() + offset, n));
            handler.HandleIncommingData(container, nullptr, counter, type);
        }
    }
    // The counter runs over all iterations, so each must contribute exactly 4096 commands; a
    // dropped or doubled package turns the run into an error instead of a misleading speed.
    if (counter.commands != state.iterations() * (stream.size() / kPackageSize)) {
        state.SkipWithError("lost packages");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["packages/s"] =
        benchmark::Counter(static_cast<double>(counter.commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TcpFraming_1KiBPackages_64KiBChunks);

void BM_Memcpy_64KiBChunks(benchmark::State& state) {
    const std::vector<uint8_t> stream = BuildStream();
    // One chunk-sized target is overwritten each time, so allocation stays out of the timing.
    std::vector<uint8_t> target(kChunkSize);
    for (auto _ : state) {
        for (size_t offset = 0; offset < stream.size(); offset += kChunkSize) {
            const size_t n = std::min(kChunkSize, stream.size() - offset);
            std::memcpy(target.data(), stream.data() + offset, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Memcpy_64KiBChunks);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the registered benchmark function names, and the times exist only
    // after the run above.
    const double framing = reporter.Time("BM_TcpFraming_1KiBPackages_64KiBChunks");
    const double copy = reporter.Time("BM_Memcpy_64KiBChunks");
    if (framing > 0 && copy > 0) {
        // Bytes per nanosecond equal GB/s: 4194304 bytes in 1000000 ns is 4.19.
        const double bytes = static_cast<double>(BuildStream().size());
        // Times are in nanoseconds per iteration (the default unit).
        std::printf("\nframing: %.2f GB/s, memcpy: %.2f GB/s\n", bytes / framing, bytes / copy);
        // Both move the same bytes, so the throughput ratio is the inverse time ratio: 200000 ns
        // against 500000 ns gives 0.40.
        std::printf("framing throughput / memcpy (goal >= 0.25): %.2f\n", copy / framing);
    }
    benchmark::Shutdown();
    return 0;
}
