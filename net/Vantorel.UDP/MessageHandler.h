// MessageHandler: an ordered, reliable stream of messages over unreliable datagrams.
//
// Sending cuts a message into fragments of at most MTU - 11 payload bytes, each with an 11-byte
// header (05, message id 4, packet index 2, packet count 2, payload length 2; big-endian), sends
// them through the owner's delegate and resends each one from its group's 100 ms timer until its
// ACK (03, message id 4, packet index 2) arrives, at most maximumRetransmission times.
// Receiving ACKs every accepted fragment, drops duplicates, and hands out complete messages
// strictly in id order:
//
//   if (auto message = handler.AddToBuffer(datagram, 0, length)) {
//     Deliver(*message);
//     while (auto next = handler.GetNextPacket()) Deliver(*next);
//   }
//
// Returned spans stay valid until the next AddToBuffer/GetNextPacket call on the handler
// (or, for a single-fragment message, while the received datagram buffer is unchanged).
//
// Threads: the outbound state of a handler is guarded by the lock of its outbound group
// (OutboundGroup.h). Unless the constructor is given a group, that is the process-wide group,
// so one lock guards the outbound state of all handlers in the process. The lock is also held
// while a message is sent, so the send delegate must never wait for a caller of SendMessage,
// nor call SendMessage, ProcessAck, ClearMessages or Reset of any handler itself: the lock is
// not re-entrant, and taking it again on its own thread throws std::logic_error.
// The inbound side is used by one receive completion at a time; ClearMessages may run on any
// thread. Destroy a handler before whatever its delegates use, and before its group; once the
// destructor returns no delegate or callback of it runs any more. The destructor waits for a
// RetransmissionTimeout callback in progress, so do not destroy a handler while holding a lock
// that callback takes (destroying it from inside the callback is fine).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "net/Vantorel.UDP/OutboundGroup.h"
#include "net/Vantorel.UDP/ReliablePacket.h"
#include "net/Vantorel.UDP/UDPLogger.h"

namespace Vantorel::UDP {

class PingHandler;

class MessageHandler {
public:
    static constexpr int32_t ControlDataSize = 11;
    static constexpr int32_t AckPacketSize = 7;
    static constexpr int32_t MaxPacketCount = 65535;  // the index and count fields are 16 bits

    using SendReliableDelegate = std::function<void(const ReliablePacket& packet)>;
    using SendAckDelegate = std::function<void(const uint8_t* packet, int32_t length)>;
    using RetransmissionTimeoutDelegate = std::function<void()>;

    // outboundCheckInterval fixes the timer period of the group when it has none yet. group null
    // joins the process-wide group; otherwise the group must outlive the handler.
    MessageHandler(int32_t bufferSize, int32_t receiveWindowSize, int32_t sendBlockSize,
                   SendReliableDelegate sendDelegate, SendAckDelegate sendAckDelegate,
                   int32_t outboundCheckInterval, uint8_t maximumRetransmission,
                   RetransmissionTimeoutDelegate retransmissionTimeoutDelegate, PingHandler* pingHandler,
                   OutboundGroup* group = nullptr);
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    const int32_t Id;
    OutboundGroup& Group() const { return _group; }

    void Init(const UDPLogger& logger, int32_t mtu);
    int32_t Mtu() const { return _mtu; }

    // Sends length bytes of data from offset as one reliable message. False (nothing sent) for
    // an empty message or one of more than 65,535 fragments.
    bool SendMessage(const uint8_t* data, int32_t offset, int32_t length);

    // One received fragment datagram of length bytes at buffer + offset. Returns the complete
    // message when this fragment completes the next message in order.
    std::optional<std::span<const uint8_t>> AddToBuffer(const uint8_t* buffer, int32_t offset,
                                                        int32_t length);
    // The next message in order if it is already complete in the reassembly buffer.
    std::optional<std::span<const uint8_t>> GetNextPacket();
    // One received ACK datagram of length bytes at buffer + offset.
    void ProcessAck(const uint8_t* buffer, int32_t offset, int32_t length);

    // One run of the timer of the process-wide group, or of group (normally run by the timer).
    static void CheckOutboundMessages();
    static void CheckOutboundMessages(OutboundGroup& group);
    // This handler's part of a timer run; false on a retransmission timeout.
    bool CheckAndRetransmitOutboundMessages(double currentTime);

    // Moves all outbound messages of from to to and puts them on hold. Handlers of two groups
    // may be given: both group locks are taken, always in the same order (by address).
    static void ReassignOutboundMessages(MessageHandler& from, MessageHandler& to);
    // Renumbers the held messages and sends every outbound fragment again.
    void SendMessagesOnHold();

    void Reset();
    void ClearMessages();

    // Building blocks.
    std::unique_ptr<Message> CreateMessage(const uint8_t* data, int32_t offset, int32_t length);
    static void AddControlData(int32_t messageId, int32_t packetIndex, int32_t packetCount,
                               int32_t payloadLength, uint8_t* data);
    static uint8_t GetPacketType(const uint8_t* buffer, int32_t offset) { return buffer[offset]; }
    static int32_t GetMessageId(const uint8_t* buffer, int32_t offset);
    static int32_t GetPacketIndex(const uint8_t* buffer, int32_t offset);
    static int32_t GetPacketCount(const uint8_t* buffer, int32_t offset);
    static int32_t GetPayloadLength(const uint8_t* buffer, int32_t offset);
    static std::span<const uint8_t> GetPayload(const uint8_t* buffer, int32_t offset, int32_t length);
    std::span<const uint8_t> GetData(std::vector<std::unique_ptr<ReliablePacket>>& reliablePackets);
    void SendAck(int32_t messageId, int32_t packetIndex);

    // Replaces the RetransmissionTimeout callback given to the constructor. It is called on the
    // timer thread, after the group's lock is released, on every timer run that finds a fragment
    // out of resends.
    void SetRetransmissionTimeout(RetransmissionTimeoutDelegate retransmissionTimeout);

    std::atomic<int32_t> SentPackets{0};  // fragments sent, resends included
    std::atomic<int32_t> LostPackets{0};
    std::atomic<int32_t> Timeouts{0};

    // Inbound limits: a peer cannot make the reassembly buffer hold more than this. Fragments
    // beyond them are dropped without an ACK, so a sound peer simply resends them later.
    // Later messages may use MaxBufferedMessages entries and MaxBufferedBytes of fragment
    // buffers (each fragment costs one MTU, whatever its payload); the next message in order
    // is always accepted, up to MaxMessageBytes of payload.
    static constexpr int32_t DefaultMaxBufferedMessages = 4096;
    static constexpr int32_t DefaultMaxBufferedBytes = 4 << 20;
    static constexpr int32_t DefaultMaxMessageBytes = 1 << 20;
    void SetInboundLimits(int32_t maxBufferedMessages, int32_t maxBufferedBytes, int32_t maxMessageBytes);

    // Observation, mainly for owners' statistics and tests.
    struct FragmentView {
        int32_t messageId;
        int32_t packetIndex;
        ReliablePacketState state;
        uint8_t retransmissionCount;
        double time;
    };
    std::vector<FragmentView> OutboundFragments() const;
    int32_t OutboundMessageCount() const;
    int32_t LastInboundMessageId() const;
    int32_t BufferedMessageCount() const;
    int64_t BufferedBytes() const;
    // TimerActive and OutboundCheckInterval are those of the process-wide group (a group's own
    // are on OutboundGroup); IsRegistered asks the handler's own group.
    static bool TimerActive();
    static bool IsRegistered(const MessageHandler& handler);
    static int32_t OutboundCheckInterval();

private:
    struct OutboundEntry {
        int32_t id;
        std::unique_ptr<Message> message;  // null once fully acknowledged
    };
    struct InboundEntry {
        int32_t id = 0;
        int32_t packetCount = 0;
        int64_t bytes = 0;  // payload
        std::vector<std::unique_ptr<ReliablePacket>> fragments;
    };
    struct TimeoutToken;

    // Outbound helpers; the group's lock is held.
    void AppendOutboundLocked(std::unique_ptr<Message> message);
    void SendFragmentLocked(ReliablePacket& packet);
    void SendAllLocked(int32_t& blockBytes, Message& message);
    bool CheckAndRetransmitLocked(double currentTime);
    OutboundEntry* FindOutboundLocked(int32_t messageId);
    void CompactOutboundLocked();
    void ReturnAllOutboundLocked();
    void EnsureWatchedLocked();

    // Inbound helpers; the inbound lock is held.
    InboundEntry* FindInbound(int32_t messageId);
    bool HasRoomFor(int32_t messageId, bool newEntry, int32_t payloadLength);
    void StoreFragment(InboundEntry* entry, int32_t messageId, int32_t packetIndex, int32_t packetCount,
                       int32_t payloadLength, const uint8_t* buffer, int32_t offset, int32_t length);
    std::span<const uint8_t> TakeEntry(InboundEntry* entry);
    void ReleaseEntry(InboundEntry* entry);
    bool WindowContains(int64_t key) const;
    void WindowAdd(int64_t key);

    UDPLogger _logger;
    int32_t _mtu = 508;

    // Inbound.
    mutable std::mutex _inboundLock;
    std::vector<InboundEntry> _inboundMessages;
    std::vector<InboundEntry> _spareEntries;
    std::vector<int64_t> _messageWindow;
    int32_t _windowCount = 0;
    int32_t _lastInboundMessageId = 0;
    int32_t _maxBufferedMessages = DefaultMaxBufferedMessages;
    int64_t _bufferedFragments = 0;
    int64_t _maxBufferedBytes = DefaultMaxBufferedBytes;
    int64_t _maxMessageBytes = DefaultMaxMessageBytes;
    int64_t _bufferedBytes = 0;
    std::vector<uint8_t> _assembly;
    uint8_t _ackPacket[AckPacketSize] = {};

    // Outbound (the group's lock).
    OutboundGroup& _group;
    int32_t _sendBlockSize;
    SendReliableDelegate _sendReliableDelegate;
    uint8_t _maximumRetransmission;
    SendAckDelegate _sendAckDelegate;
    PingHandler* _pingHandler;
    std::vector<OutboundEntry> _outbound;  // OutboundMessages from _outboundHead on, in sending order
    size_t _outboundHead = 0;
    int32_t _outboundLive = 0;
    bool _outboundSorted = true;  // ids ascend along _outbound, so lookups can bisect
    bool _registered = false;
    std::atomic<int32_t> _lastOutboundMessageId{0};
    std::shared_ptr<TimeoutToken> _timeoutToken;
};

}  // namespace Vantorel::UDP
