// Fuzzes TCP framing over arbitrary byte streams delivered in arbitrary pieces. A framing error
// ends the "connection" (a fresh container takes over, as a reconnect would); nothing may crash,
// leak, or hold more than one package's worth of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "net/Vantorel.TCP/PacketHandler.h"
#include "net/Vantorel.Wispmarsh.Common/Enums.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

using namespace Vantorel;

namespace {

constexpr int32_t kMaxPackage = 4096;

struct Handler : Commands::ICommandHandler {
    bool HandleCommand(Commands::CommandObjectReader& reader, void*) override {
        if (reader.Position() != 1 || reader.Length() < 1 || reader.Length() > kMaxPackage) {
            std::abort();
        }
        if (reader.Command() == 3 || reader.Command() == 8) {
            Wispmarsh::Common::DTOs::PlayerData player;
            try {
                reader.DeserializeData(player);
            } catch (const Serialization::SerializerException&) {
                return false;
            }
        }
        return reader.Command() % 2 == 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handler handler;
    TCP::PacketHandler packets;
    size_t keepAlives = 0;
    packets.OnKeepAlive.Add([&](void*, void*) { ++keepAlives; });
    auto container = std::make_unique<TCP::DataContainer>(256, kMaxPackage);
    const auto* type = &Serialization::EnumInfoOf<Wispmarsh::Common::Enums::Command>();
    size_t offset = 0;
    while (offset < size) {
        // The first byte of each piece says how long the piece is.
        const size_t piece = 1 + data[offset] % 64;
        ++offset;
        const size_t n = piece < size - offset ? piece : size - offset;
        container->unprocessedData.Append(std::span<const uint8_t>(data + offset, n));
        offset += n;
        try {
            packets.HandleIncommingData(*container, nullptr, handler, type);
        } catch (const TCP::TcpFramingException&) {
            container = std::make_unique<TCP::DataContainer>(256, kMaxPackage);
            continue;
        }
        if (container->unprocessedData.Size() > 3 || container->packageData.size() > kMaxPackage) {
            std::fprintf(stderr, "framing kept more than a partial size field or one package\n");
            std::abort();
        }
    }
    return 0;
}
