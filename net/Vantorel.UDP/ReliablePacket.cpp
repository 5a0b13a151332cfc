/*
 * Recycles fragments and messages through two process-wide stacks, each with its own lock and an
 * upper limit on spares. Get pops the most recently returned object or allocates a new one; Return
 * resets the object and pushes it back. Ownership travels in the unique_ptr, so an object is
 * either with a caller or on a stack.
 */
#include "net/Vantorel.UDP/ReliablePacket.h"

#include <algorithm>

namespace Vantorel::UDP {
namespace {

template <typename T>
struct Stack {
    explicit Stack(size_t capacity) { items.reserve(capacity); }  // returns never reallocate
    std::mutex lock;
    std::vector<std::unique_ptr<T>> items;
};

// Never destroyed: a connection held by a static object, or by a thread still running at exit,
// returns its packets whatever the order of exit-time destruction.
Stack<ReliablePacket>& PacketStack() {
    static auto* const stack = new Stack<ReliablePacket>(ReliablePacketPool::MaxSpare);
    return *stack;
}

Stack<Message>& MessageStack() {
    static auto* const stack = new Stack<Message>(MessagePool::MaxSpare);
    return *stack;
}

}  // namespace

// Zeroes the whole buffer, not just the part last used; the buffer keeps its size for the next
// user.
void ReliablePacket::Clear() {
    packetIndex = 0;
    time = 0;
    state = ReliablePacketState::Initialized;
    retransmissionCount = 0;
    std::fill(data.begin(), data.end(), uint8_t{0});
}

std::unique_ptr<ReliablePacket> ReliablePacketPool::Get(int32_t mtu) {
    std::unique_ptr<ReliablePacket> packet;
    {
        auto& stack = PacketStack();
        std::lock_guard guard(stack.lock);
        if (!stack.items.empty()) {
            packet = std::move(stack.items.back());
            stack.items.pop_back();
        }
    }
    if (!packet) return std::make_unique<ReliablePacket>(mtu);
    // A spare may have been made for a smaller MTU. It is grown here but not shrunk, so
    // data.size() can exceed mtu: a 1400-byte spare asked for 500 stays 1400.
    if (packet->data.size() < static_cast<size_t>(mtu)) packet->data.resize(static_cast<size_t>(mtu), 0);
    return packet;
}

void ReliablePacketPool::Return(std::unique_ptr<ReliablePacket> packet) {
    if (!packet) return;
    // Done before taking the lock, so other threads do not wait for the zeroing.
    packet->Clear();
    auto& stack = PacketStack();
    std::lock_guard guard(stack.lock);
    // When the stack is full the packet stays in the parameter and is freed with it.
    if (stack.items.size() < MaxSpare) stack.items.push_back(std::move(packet));
}

size_t ReliablePacketPool::SpareCount() {
    auto& stack = PacketStack();
    std::lock_guard guard(stack.lock);
    return stack.items.size();
}

std::unique_ptr<Message> MessagePool::Get() {
    auto& stack = MessageStack();
    {
        std::lock_guard guard(stack.lock);
        if (!stack.items.empty()) {
            auto message = std::move(stack.items.back());
            stack.items.pop_back();
            return message;
        }
    }
    return std::make_unique<Message>();
}

void MessagePool::Return(std::unique_ptr<Message> message) {
    if (!message) return;
    // The fragments go back before the message lock is taken, so the two stack locks are not held
    // together.
    for (auto& packet : message->reliablePackets) ReliablePacketPool::Return(std::move(packet));
    message->reliablePackets.clear();  // keeps its capacity for the next message
    message->id = 0;
    message->acknowledgedCount = 0;
    auto& stack = MessageStack();
    std::lock_guard guard(stack.lock);
    if (stack.items.size() < MaxSpare) stack.items.push_back(std::move(message));
}

size_t MessagePool::SpareCount() {
    auto& stack = MessageStack();
    std::lock_guard guard(stack.lock);
    return stack.items.size();
}

}  // namespace Vantorel::UDP
