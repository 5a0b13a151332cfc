// One reliable fragment (ReliablePacket), one outbound message (Message), and the two
// process-wide pools that recycle them so steady traffic allocates nothing per datagram.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantorel::UDP {

enum class ReliablePacketState : uint8_t { Initialized = 0, Sent = 1, Acknowledged = 2, OnHold = 3 };

struct ReliablePacket {
    explicit ReliablePacket(int32_t mtu) : data(static_cast<size_t>(mtu), 0) {}

    int32_t packetIndex = 0;
    // Outbound: bytes of data to send (header + payload). Inbound: the payload length.
    int32_t dataLength = 0;
    double time = 0;  // shared clock, ms, when last sent
    ReliablePacketState state = ReliablePacketState::Initialized;
    uint8_t retransmissionCount = 0;
    // Outbound: the whole datagram. Inbound: the received datagram, header included.
    std::vector<uint8_t> data;

    // Leaves dataLength as it is.
    void Clear();
};

struct Message {
    int32_t id = 0;
    std::vector<std::unique_ptr<ReliablePacket>> reliablePackets;  // in index order
    int32_t acknowledgedCount = 0;                                 // fragments in state Acknowledged
};

// A stack of spare fragments, shared by every handler. Fragments come out cleared and with a
// buffer of at least the asked MTU; the buffer is allocated once per fragment.
class ReliablePacketPool {
public:
    static std::unique_ptr<ReliablePacket> Get(int32_t mtu);
    static void Return(std::unique_ptr<ReliablePacket> packet);
    static size_t SpareCount();
    // Spares kept beyond this are freed, so one large burst does not pin its memory for ever.
    static constexpr size_t MaxSpare = 16384;
};

// A stack of spare messages; a message returns with its fragments, which go to their pool.
class MessagePool {
public:
    static std::unique_ptr<Message> Get();
    static void Return(std::unique_ptr<Message> message);
    static size_t SpareCount();
    static constexpr size_t MaxSpare = 4096;
};

}  // namespace Vantorel::UDP
