// Arbitrary datagrams into a live UDP connection stack. Input: one flags byte (bit 0 picks the
// MTU, bits 1-3 how many messages the stack sends first, so ACKs have something to find), then
// datagrams, each as a 2-byte big-endian length and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketHandler.h"

namespace {

using namespace Vantorel::UDP;

struct Handler : Vantorel::Commands::ICommandHandler {
    bool HandleCommand(Vantorel::Commands::CommandObjectReader& reader, void*) override {
        // Read like a real handler would; short bodies throw and the dispatch must cope.
        uint32_t sum = reader.Command();
        if (reader.Command() & 1) sum += static_cast<uint32_t>(reader.GetInt());
        if (reader.Command() & 2) sum += static_cast<uint32_t>(reader.GetString().size());
        return (sum & 3) != 3;
    }
};

struct Stack {
    explicit Stack(int32_t mtu) {
        auto ping = std::make_unique<PingHandler>(500, 3);
        auto messages = std::make_unique<MessageHandler>(
            200, 100, 8000, [](const ReliablePacket& p) { Check(p.data.data(), p.dataLength); },
            [](const uint8_t* p, int32_t n) { Check(p, n); }, 100, 6, [] {}, ping.get());
        messages->SetInboundLimits(64, 256 << 10, 256 << 10);  // small, so the fuzzer reaches the limits
        manager = std::make_unique<NetManager>(
            std::move(ping), std::move(messages), [](const uint8_t* p, int32_t n) { Check(p, n); }, mtu, 0);
    }
    static void Check(const uint8_t* p, int32_t n) {
        if (n <= 0 || p == nullptr) __builtin_trap();
        volatile uint8_t sink = p[n - 1];  // every byte handed to a socket must be readable
        (void)sink;
    }
    std::unique_ptr<NetManager> manager;
    PacketHandler packets;
    Handler handler;
};

Stack& StackFor(int choice) {
    static Stack small(NetManager::PossibleMtu[0]);
    static Stack large(NetManager::PossibleMtu[1]);
    return choice ? large : small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Stack& stack = StackFor(data[0] & 1);
    stack.manager->Reset();
    const int sends = (data[0] >> 1) & 7;
    static const std::vector<uint8_t> body(3000, 0x5A);
    for (int i = 0; i < sends; ++i) stack.manager->MessageHandler->SendMessage(body.data(), 0, 1 + i * 400);

    size_t at = 1;
    while (at < size) {
        size_t length = size - at;
        if (length >= 2) {
            length = std::min<size_t>((size_t{data[at]} << 8) | data[at + 1], size - at - 2);
            at += 2;
        }
        // A copy of exactly the datagram, so reads past its end are caught.
        auto* copy = new uint8_t[length == 0 ? 1 : length];
        std::copy(data + at, data + at + length, copy);
        stack.packets.HandleIncommingData(copy, 0, static_cast<int32_t>(length), *stack.manager, nullptr,
                                          stack.handler, nullptr);
        delete[] copy;
        at += length;
    }
    stack.manager->Reset();
    return 0;
}
