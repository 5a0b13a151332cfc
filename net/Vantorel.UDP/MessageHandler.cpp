/*
 * Carries messages reliably and in order over datagrams. SendMessage cuts a message into numbered
 * fragments, queues them and sends them; ProcessAck ticks fragments off until the message can
 * leave the queue, and the group's timer resends those that stay unanswered. On the other side
 * AddToBuffer checks, acknowledges and stores arriving fragments, delivering a message only when
 * its id is one above the last delivered; GetNextPacket then hands out messages that were waiting
 * behind it. Inbound state is guarded by the handler's _inboundLock, outbound state by the lock
 * its whole group shares, and methods ending in Locked expect the latter to be held.
 */
#include "net/Vantorel.UDP/MessageHandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "net/Vantorel.UDP/Format.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/PacketType.h"
#include "net/Vantorel.UDP/PingHandler.h"

namespace Vantorel::UDP {

using Detail::Cat;

// Keeps a handler's timeout callback callable after the group's lock is released: the timer
// holds the token, and the handler's destructor marks it dead under the token's own lock, so a
// callback never runs for a destroyed handler (and a callback may destroy its own handler).
struct MessageHandler::TimeoutToken {
    // Recursive because a callback runs with the lock held and may destroy its handler, whose
    // destructor takes the same lock on the same thread. A plain mutex would deadlock there.
    std::recursive_mutex lock;
    bool alive = true;
    RetransmissionTimeoutDelegate callback;
};

namespace {

// Milliseconds, compared with NetManager::ElapsedMilliseconds. It applies when the handler was
// given no PingHandler to supply a delay.
constexpr int32_t DefaultResendDelay = 500;

// Incremented before use, so the first handler gets Id 1. Atomic, so handlers built on different
// threads still get distinct ids.
std::atomic<int32_t> g_lastId{0};

}  // namespace

// Sizes are clamped to at least 1: WindowAdd needs a slot to write to, and a block size of 0 would
// pause after every fragment. A null group selects the process-wide one. The handler is not
// entered in the group's registry here; that happens when it first has something outbound.
MessageHandler::MessageHandler(int32_t bufferSize, int32_t receiveWindowSize, int32_t sendBlockSize,
                               SendReliableDelegate sendDelegate, SendAckDelegate sendAckDelegate,
                               int32_t outboundCheckInterval, uint8_t maximumRetransmission,
                               RetransmissionTimeoutDelegate retransmissionTimeoutDelegate,
                               PingHandler* pingHandler, OutboundGroup* group)
    : Id(++g_lastId),
      _messageWindow(static_cast<size_t>(std::max(receiveWindowSize, 1)), 0),
      _group(group ? *group : OutboundGroup::Process()),
      _sendBlockSize(std::max(sendBlockSize, 1)),
      _sendReliableDelegate(std::move(sendDelegate)),
      _maximumRetransmission(maximumRetransmission),
      _sendAckDelegate(std::move(sendAckDelegate)),
      _pingHandler(pingHandler),
      _timeoutToken(std::make_shared<TimeoutToken>()) {
    _timeoutToken->callback = std::move(retransmissionTimeoutDelegate);
    // bufferSize is the room made up front; the limits above bound growth beyond it.
    _inboundMessages.reserve(static_cast<size_t>(std::max(bufferSize, 1)) + 1);
    // ReleaseEntry and ClearMessages park emptied entries here. Matching the room of
    // _inboundMessages lets them do so without allocating until more entries than that have been
    // in use.
    _spareEntries.reserve(static_cast<size_t>(std::max(bufferSize, 1)) + 1);
    _outbound.reserve(64);
    std::lock_guard guard(_group._lock);
    // All handlers of a group share one timer, so the first handler sets the interval and the
    // value passed by later ones is ignored. At least 1, because 0 means not chosen yet.
    if (_group._interval == 0) _group._interval = std::max(outboundCheckInterval, 1);
    ++_group._handlers;
}

// Leaving the registry comes first: the timer walks it under the same lock, so afterwards it
// cannot reach this handler. The locks are taken one after another, not nested, because a timeout
// callback that destroys its handler already holds the token's lock when it asks for the group's;
// the opposite nesting here could deadlock with it.
MessageHandler::~MessageHandler() {
    {
        std::lock_guard guard(_group._lock);
        if (_registered) std::erase(_group._registry, this);
        _registered = false;
        ReturnAllOutboundLocked();
        --_group._handlers;
    }
    {
        // Waits for a callback running on another thread to finish. Once alive is false, a token
        // already collected by the timer is skipped.
        std::lock_guard guard(_timeoutToken->lock);
        _timeoutToken->alive = false;
    }
    std::lock_guard guard(_inboundLock);
    for (auto& entry : _inboundMessages)
        for (auto& fragment : entry.fragments) ReliablePacketPool::Return(std::move(fragment));
}

void MessageHandler::Init(const UDPLogger& logger, int32_t mtu) {
    // Both sides read these; the owner sets them before traffic starts.
    std::scoped_lock guard(_inboundLock, _group._lock);
    _logger = logger;
    // Leaves at least one payload byte per fragment. CreateMessage divides by the MTU less the
    // header, which would otherwise be zero or negative.
    _mtu = std::max(mtu, ControlDataSize + 1);
}

void MessageHandler::SetRetransmissionTimeout(RetransmissionTimeoutDelegate retransmissionTimeout) {
    // The timer calls the callback under this lock, so a replacement from another thread waits
    // until a running call has returned.
    std::lock_guard guard(_timeoutToken->lock);
    _timeoutToken->callback = std::move(retransmissionTimeout);
}

// Limits are tested when a fragment arrives, so lowering them evicts nothing already stored. With
// maxBufferedBytes at 0, fragments of messages beyond the next one are refused, and the next one
// still gets in.
void MessageHandler::SetInboundLimits(int32_t maxBufferedMessages, int32_t maxBufferedBytes,
                                      int32_t maxMessageBytes) {
    std::lock_guard guard(_inboundLock);
    _maxBufferedMessages = std::max(maxBufferedMessages, 1);
    _maxBufferedBytes = std::max(maxBufferedBytes, 0);
    _maxMessageBytes = std::max(maxMessageBytes, 1);
}

// ---- Header building blocks ----

void MessageHandler::AddControlData(int32_t messageId, int32_t packetIndex, int32_t packetCount,
                                    int32_t payloadLength, uint8_t* data) {
    // Byte 0 holds the type, 1 to 4 the message id, 5 and 6 the fragment index, 7 and 8 the
    // fragment count, 9 and 10 the payload length. The getters below and the id rewrite in
    // SendMessagesOnHold depend on these offsets, so they must change together.
    data[0] = static_cast<uint8_t>(PacketType::ReliableOrdered);
    Wire::PutBigEndian32(data + 1, messageId);
    Wire::PutBigEndian16(data + 5, packetIndex);
    Wire::PutBigEndian16(data + 7, packetCount);
    Wire::PutBigEndian16(data + 9, payloadLength);
}

// None of the getters checks bounds. Callers compare the length with ControlDataSize or
// AckPacketSize first, as AddToBuffer and ProcessAck do.
int32_t MessageHandler::GetMessageId(const uint8_t* buffer, int32_t offset) {
    return Wire::GetBigEndian32(buffer + offset + 1);
}
int32_t MessageHandler::GetPacketIndex(const uint8_t* buffer, int32_t offset) {
    return Wire::GetBigEndian16(buffer + offset + 5);
}
int32_t MessageHandler::GetPacketCount(const uint8_t* buffer, int32_t offset) {
    return Wire::GetBigEndian16(buffer + offset + 7);
}
int32_t MessageHandler::GetPayloadLength(const uint8_t* buffer, int32_t offset) {
    return Wire::GetBigEndian16(buffer + offset + 9);
}
std::span<const uint8_t> MessageHandler::GetPayload(const uint8_t* buffer, int32_t offset, int32_t length) {
    // A view into the caller's buffer, not a copy; it lasts as long as that buffer's contents do.
    return {buffer + offset + ControlDataSize, static_cast<size_t>(length)};
}

// ---- Sending ----

std::unique_ptr<Message> MessageHandler::CreateMessage(const uint8_t* data, int32_t offset, int32_t length) {
    const int32_t payloadSize = _mtu - ControlDataSize;
    auto message = MessagePool::Get();
    message->id = ++_lastOutboundMessageId;
    message->acknowledgedCount = 0;
    // Rounds up: with 1000 payload bytes per fragment, 2500 bytes give (2500 + 999) / 1000 = 3
    // fragments of 1000, 1000 and 500. The sum is done in 64 bits because a length near the int32
    // limit would overflow.
    const auto packetCount =
        static_cast<int32_t>(std::max<int64_t>(1, (int64_t{length} + payloadSize - 1) / payloadSize));
    if (length <= 0) return message;  // no fragments
    message->reliablePackets.reserve(static_cast<size_t>(packetCount));
    for (int32_t index = 0; index < packetCount; ++index) {
        const int32_t start = index * payloadSize;
        const int32_t slice = std::min(payloadSize, length - start);
        auto packet = ReliablePacketPool::Get(_mtu);
        packet->packetIndex = index;
        AddControlData(message->id, index, packetCount, slice, packet->data.data());
        std::memcpy(packet->data.data() + ControlDataSize, data + offset + start, static_cast<size_t>(slice));
        // For outbound fragments dataLength includes the header. Inbound ones, filled by
        // StoreFragment, count the payload alone.
        packet->dataLength = ControlDataSize + slice;
        message->reliablePackets.push_back(std::move(packet));
    }
    return message;
}

// Returns false, without using up an id, for an empty message or one needing more than
// MaxPacketCount fragments. True means the message is queued and was offered to the send delegate,
// not that it arrived: a send that throws a standard exception still ends in true.
bool MessageHandler::SendMessage(const uint8_t* data, int32_t offset, int32_t length) {
    const int64_t payloadSize = _mtu - ControlDataSize;
    if (length <= 0 || (length + payloadSize - 1) / payloadSize > MaxPacketCount) {
        // An empty message would never be acknowledged and stay outbound for ever.
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Error, Cat("Message of ", length, " bytes rejected"));
        return false;
    }
    // Built before the lock is taken, so copying a large payload does not hold up ACKs and other
    // senders of the group.
    auto created = CreateMessage(data, offset, length);
    // The reference outlives the move below, since only the owning pointer changes hands. The
    // message cannot be released meanwhile, because ProcessAck needs the group's lock.
    Message& message = *created;

    std::lock_guard guard(_group._lock);
    AppendOutboundLocked(std::move(created));
    // Done before the first fragment goes out, so anything lost or failing in the loop below is
    // already covered by the timer.
    EnsureWatchedLocked();
    if (_logger.WriteLog(LogType::Send | LogType::SendReliable))
        _logger.Log(LogLevel::Info,
                    Cat("Sending message id ", message.id, " packets: ", message.reliablePackets.size()));
    int32_t blockBytes = 0;
    SendAllLocked(blockBytes, message);
    if (_logger.WriteLog(LogType::Send | LogType::SendReliable))
        _logger.Log(LogLevel::Info, Cat("Sent message id ", message.id));
    return true;
}

// The byte count belongs to the caller, so pacing can run on across several messages, as
// SendMessagesOnHold needs.
void MessageHandler::SendAllLocked(int32_t& blockBytes, Message& message) {
    const bool detailed =
        _logger.WriteLog(LogType::DetailedLog) && _logger.WriteLog(LogType::Send | LogType::SendReliable);
    int32_t number = 0;
    for (auto& packet : message.reliablePackets) {
        ++number;
        if (detailed)
            _logger.Log(LogLevel::Info, Cat("Sending message id ", message.id, " packet index ", number,
                                            " payload ", packet->dataLength - ControlDataSize, " bytes"));
        SendFragmentLocked(*packet);
        blockBytes += packet->dataLength;
        // Pauses so that a long message does not leave in one burst. With a block size of 3000 and
        // fragments of 1200 bytes the count goes 1200, 2400, 3600, and the sleep follows the
        // third. The group's lock stays held during it.
        if (blockBytes >= _sendBlockSize) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            blockBytes = 0;
        }
    }
}

void MessageHandler::SendFragmentLocked(ReliablePacket& packet) {
    // Marked sent before the delegate runs: a send that fails is then simply resent like a lost one.
    packet.state = ReliablePacketState::Sent;
    try {
        _sendReliableDelegate(packet);
    } catch (const std::exception& e) {
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Error, Cat("Reliable send failed: ", e.what()));
    }
    // Taken after the delegate returns, so a slow send does not eat into the time allowed for the
    // ACK.
    packet.time = NetManager::ElapsedMilliseconds();
    ++SentPackets;
}

void MessageHandler::AppendOutboundLocked(std::unique_ptr<Message> message) {
    // Ids are drawn before the group's lock is taken, so two concurrent senders can append 6
    // before 5. FindOutboundLocked must then stop using binary search. The last entry's id can be
    // compared even if its message is already gone, as the id is stored in the entry too.
    if (_outboundHead < _outbound.size() && _outbound.back().id >= message->id) _outboundSorted = false;
    const int32_t id = message->id;
    _outbound.push_back({id, std::move(message)});
    ++_outboundLive;
}

// Registers the handler at most once and starts the timer only if the group has none pending.
// CheckOutboundMessages drops idle handlers and lets the timer lapse, so every path that sends new
// or held messages has to come through here.
void MessageHandler::EnsureWatchedLocked() {
    if (!_registered) {
        _group._registry.push_back(this);
        _registered = true;
    }
    if (!_group._timerActive) _group.ScheduleTimerLocked();
}

// Finished messages leave entries with an id and no message, which keeps the order intact for the
// binary search but must not count as a match. The result points into _outbound, so it is valid
// only until that vector changes.
MessageHandler::OutboundEntry* MessageHandler::FindOutboundLocked(int32_t messageId) {
    auto begin = _outbound.begin() + static_cast<std::ptrdiff_t>(_outboundHead);
    if (_outboundSorted) {
        auto it = std::lower_bound(begin, _outbound.end(), messageId,
                                   [](const OutboundEntry& e, int32_t id) { return e.id < id; });
        if (it != _outbound.end() && it->id == messageId && it->message) return &*it;
        return nullptr;
    }
    for (auto it = begin; it != _outbound.end(); ++it)
        if (it->message && it->id == messageId) return &*it;
    return nullptr;
}

void MessageHandler::CompactOutboundLocked() {
    while (_outboundHead < _outbound.size() && !_outbound[_outboundHead].message) ++_outboundHead;
    // With nothing left, order is trivially restored, so a queue that had fallen back to linear
    // search returns to binary search here.
    if (_outboundHead == _outbound.size()) {
        _outbound.clear();
        _outboundHead = 0;
        _outboundSorted = true;
    } else if (_outboundHead >= 256 && _outboundHead * 2 >= _outbound.size()) {
        // Shifting the rest down is put off until the dead front is at least 256 entries and half
        // the vector, which keeps its cost small per message. A head of 300 in 500 entries is cut,
        // moving 200; a head of 300 in 1000 waits.
        _outbound.erase(_outbound.begin(), _outbound.begin() + static_cast<std::ptrdiff_t>(_outboundHead));
        _outboundHead = 0;
    }
}

// Messages go back to the pool without any timeout being reported. The zero live count makes the
// timer drop a still registered handler at its next run.
void MessageHandler::ReturnAllOutboundLocked() {
    for (size_t i = _outboundHead; i < _outbound.size(); ++i)
        if (_outbound[i].message) MessagePool::Return(std::move(_outbound[i].message));
    _outbound.clear();
    _outboundHead = 0;
    _outboundLive = 0;
    _outboundSorted = true;
}

void MessageHandler::ProcessAck(const uint8_t* buffer, int32_t offset, int32_t length) {
    if (length < AckPacketSize) {
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Error, Cat("Invalid ACK packet of ", length, " bytes"));
        return;
    }
    // An ACK carries its id and index at the same offsets as a data fragment, so the same getters
    // serve both.
    const int32_t messageId = GetMessageId(buffer, offset);
    const int32_t packetIndex = GetPacketIndex(buffer, offset);
    std::lock_guard guard(_group._lock);
    if (_logger.WriteLog(LogType::DetailedLog) && _logger.WriteLog(LogType::Receive | LogType::ReceiveAck))
        _logger.Log(LogLevel::Info, Cat("Receiving ACK message id ", messageId, " index ", packetIndex));
    OutboundEntry* entry = FindOutboundLocked(messageId);
    // Normal for a repeated or late ACK: the message was already complete or has been cleared.
    if (!entry) return;
    Message& message = *entry->message;
    // Fragments are stored in index order, so the index is also the position.
    if (packetIndex >= static_cast<int32_t>(message.reliablePackets.size())) return;
    ReliablePacket& packet = *message.reliablePackets[static_cast<size_t>(packetIndex)];
    // Each fragment counts once. If a repeated ACK raised the count, a two-fragment message could
    // be released after two ACKs for fragment 0, and a lost fragment 1 would never be resent.
    if (packet.state != ReliablePacketState::Acknowledged) {
        packet.state = ReliablePacketState::Acknowledged;
        ++message.acknowledgedCount;
    }
    if (message.acknowledgedCount < static_cast<int32_t>(message.reliablePackets.size())) return;
    if (_logger.WriteLog(LogType::Receive | LogType::ReceiveAck))
        _logger.Log(LogLevel::Info, Cat("Message id ", messageId, " fully ACK-ed"));
    // The slot itself stays, so entries behind it keep their positions; CompactOutboundLocked
    // steps over it once it reaches the front.
    MessagePool::Return(std::move(entry->message));
    --_outboundLive;
    CompactOutboundLocked();
}

// ---- The group timer ----

void MessageHandler::CheckOutboundMessages() {
    CheckOutboundMessages(OutboundGroup::Process());
}

// Works in two stages. Under the group's lock it resends what is due and collects timeouts; the
// callbacks run after the lock is released, because one may send or destroy a handler, and both
// need that lock.
void MessageHandler::CheckOutboundMessages(OutboundGroup& group) {
    const double currentTime = NetManager::ElapsedMilliseconds();
    // Reused between runs; only the timer thread touches it, one run at a time.
    static thread_local std::vector<std::shared_ptr<TimeoutToken>> timedOut;
    timedOut.clear();
    {
        std::lock_guard guard(group._lock);
        group._empties.clear();
        for (MessageHandler* handler : group._registry) {
            // An error in one handler (a throwing delegate, for one) is logged and the run goes
            // on, so the timer never stops while handlers still wait for ACKs.
            try {
                if (handler->_outboundLive == 0) {
                    // Only noted here, since erasing from the registry would invalidate the loop
                    // walking it.
                    group._empties.push_back(handler);
                } else if (!handler->CheckAndRetransmitLocked(currentTime)) {
                    // Holding the token, not the handler, lets the second stage cope with a
                    // handler destroyed in between.
                    timedOut.push_back(handler->_timeoutToken);
                }
            } catch (const std::exception& e) {
                group._outboundLogger.Log(LogLevel::Warning,
                                          Cat(e.what(), "\n(in the outbound check timer)"));
            } catch (...) {
                group._outboundLogger.Log(LogLevel::Warning, "Unknown error\n(in the outbound check timer)");
            }
        }
        for (MessageHandler* handler : group._empties) {
            handler->_registered = false;
            std::erase(group._registry, handler);
        }
        // Rescheduled at the end of a run, so runs of one group do not overlap through this path.
        // With no handler left the timer stops until EnsureWatchedLocked starts it again.
        if (!group._registry.empty())
            group.ScheduleTimerLocked();
        else
            group._timerActive = false;
    }
    for (auto& token : timedOut) {
        std::lock_guard guard(token->lock);
        // The handler may have been destroyed after the group's lock was released, or may have no
        // callback set.
        if (!token->alive || !token->callback) continue;
        try {
            token->callback();
        } catch (const std::exception& e) {
            group._outboundLogger.Log(LogLevel::Warning,
                                      Cat(e.what(), "\n(in a retransmission timeout callback)"));
        } catch (...) {
        }
    }
    // The vector is static, so keeping the tokens would hold those of destroyed handlers in memory
    // until the next run.
    timedOut.clear();
}

// Same check for one handler on demand. A timeout is reported through the false result alone; the
// callback is not run.
bool MessageHandler::CheckAndRetransmitOutboundMessages(double currentTime) {
    std::lock_guard guard(_group._lock);
    return CheckAndRetransmitLocked(currentTime);
}

bool MessageHandler::CheckAndRetransmitLocked(double currentTime) {
    // Read once, so all fragments in a pass are judged by the same delay even if the ping handler
    // updates it meanwhile.
    const double resendDelay = _pingHandler ? _pingHandler->ResendDelay.load() : DefaultResendDelay;
    for (size_t i = _outboundHead; i < _outbound.size(); ++i) {
        Message* message = _outbound[i].message.get();
        if (!message) continue;
        for (auto& packet : message->reliablePackets) {
            // Skips acknowledged fragments, and those on hold, whose headers still carry the id of
            // their former handler.
            if (packet->state != ReliablePacketState::Sent) continue;
            // A fragment sent at 1000 with a delay of 500 is due at the first run at or after
            // 1500. Each resend restarts the clock.
            if (currentTime < packet->time + resendDelay) continue;
            // With a maximum of 3, a fragment is resent three times, and the next expiry after
            // that counts as a timeout.
            if (packet->retransmissionCount < _maximumRetransmission) {
                ++packet->retransmissionCount;
                const double timePast = currentTime - packet->time;
                packet->time = currentTime;
                if (_logger.WriteLog(LogType::Send | LogType::ResendReliable))
                    _logger.Log(LogLevel::Warning,
                                Cat("Resending reliable message id ", message->id, " packet index ",
                                    packet->packetIndex, " / time past: ", FormatN0(timePast),
                                    " / try: ", int32_t{packet->retransmissionCount}));
                try {
                    _sendReliableDelegate(*packet);
                } catch (const std::exception& e) {
                    if (_logger.WriteLog(LogType::Error))
                        _logger.Log(LogLevel::Error, Cat("Reliable send failed: ", e.what()));
                }
                ++SentPackets;
            } else {
                ++Timeouts;
                if (_logger.WriteLog(LogType::Send | LogType::ResendReliable | LogType::TransmissionTimeout))
                    _logger.Log(LogLevel::Warning,
                                Cat("Retransmission timeout for message id ", message->id, " packet index ",
                                    packet->packetIndex, " / try: ", int32_t{packet->retransmissionCount}));
                // Ends the pass at the first timeout, leaving later messages for another run. The
                // fragment stays in state Sent, so the timeout is reported again on each check
                // until the message is acknowledged, cleared or moved.
                return false;
            }
        }
    }
    return true;
}

// ---- Moving messages between handlers ----

void MessageHandler::ReassignOutboundMessages(MessageHandler& from, MessageHandler& to) {
    // Two groups: both locks, the lower address first, so two opposite moves cannot deadlock.
    OutboundGroup* first = &from._group;
    OutboundGroup* second = &to._group;
    // std::less orders any two pointers, which the built-in operator does not guarantee for
    // unrelated objects.
    if (std::less<OutboundGroup*>()(second, first)) std::swap(first, second);
    std::lock_guard guard(first->_lock);
    std::unique_lock other(second->_lock, std::defer_lock);
    // Within one group a single lock covers both handlers; FairMutex throws when the same thread
    // takes it twice.
    if (second != first) other.lock();
    try {
        std::vector<OutboundEntry> moved;
        // Allocating first means that a failure leaves the source queue untouched, and the moves
        // that follow need no more memory.
        moved.reserve(static_cast<size_t>(from._outboundLive));
        for (size_t i = from._outboundHead; i < from._outbound.size(); ++i)
            if (from._outbound[i].message) moved.push_back(std::move(from._outbound[i]));
        from._outbound.clear();
        from._outboundHead = 0;
        from._outboundLive = 0;
        from._outboundSorted = true;
        for (auto& entry : moved) {
            // On hold, the timer leaves the fragments alone until SendMessagesOnHold renumbers
            // them. ACKs gathered by the former handler no longer count, hence the zero below.
            for (auto& packet : entry.message->reliablePackets) packet->state = ReliablePacketState::OnHold;
            entry.message->acknowledgedCount = 0;
            to.AppendOutboundLocked(std::move(entry.message));
        }
        // Enters the handler in the registry without starting the timer, as nothing has been sent
        // yet; SendMessagesOnHold sees to that.
        if (!to._registered) {
            to._group._registry.push_back(&to);
            to._registered = true;
        }
    } catch (const std::exception& e) {
        to._group._outboundLogger.Log(LogLevel::Warning, Cat(e.what(), "\n(in ReassignOutboundMessages)"));
    }
}

void MessageHandler::SendMessagesOnHold() {
    std::lock_guard guard(_group._lock);
    std::vector<std::pair<int32_t, size_t>> held;  // (old id, position)
    for (size_t i = _outboundHead; i < _outbound.size(); ++i) {
        Message* message = _outbound[i].message.get();
        // ReassignOutboundMessages holds all fragments of a message together, so the first one
        // speaks for the rest.
        if (message && !message->reliablePackets.empty() &&
            message->reliablePackets.front()->state == ReliablePacketState::OnHold)
            held.emplace_back(message->id, i);
    }
    // Sorting by old id keeps the order in which the messages were first sent. If the last id used
    // here is 4, held messages 7 and 9 become 5 and 6.
    std::sort(held.begin(), held.end());
    for (const auto& [oldId, position] : held) {
        Message& message = *_outbound[position].message;
        message.id = ++_lastOutboundMessageId;
        _outbound[position].id = message.id;
        // The headers were built with the old id, so it is overwritten in place; index, count and
        // payload stay as they were.
        for (auto& packet : message.reliablePackets)
            Wire::PutBigEndian32(packet->data.data() + 1, message.id);
    }
    // Renumbering leaves entries where they are, so a held message now numbered 6 may stand before
    // one numbered 5. The order is checked afresh instead of assumed.
    _outboundSorted = true;
    int32_t previous = 0;
    bool first = true;
    for (size_t i = _outboundHead; i < _outbound.size(); ++i) {
        if (!first && _outbound[i].id <= previous) _outboundSorted = false;
        previous = _outbound[i].id;
        first = false;
    }
    if (_outboundLive > 0) EnsureWatchedLocked();  // the resends below need the timer running
    int32_t blockBytes = 0;
    for (size_t i = _outboundHead; i < _outbound.size(); ++i) {
        Message* message = _outbound[i].message.get();
        if (!message) continue;
        // Every queued message is sent again, held or not, and sending marks each fragment Sent.
        // The count must start from zero to agree with those states.
        message->acknowledgedCount = 0;
        SendAllLocked(blockBytes, *message);
    }
}

// ---- Clearing ----

void MessageHandler::Reset() {
    ClearMessages();
    SentPackets = 0;
    LostPackets = 0;
}

// Both directions start over: the next message sent gets id 1, and id 1 is expected next. The peer
// has to restart as well, or its id 8 would be buffered as a later message waiting for 1 to 7.
void MessageHandler::ClearMessages() {
    {
        std::lock_guard guard(_inboundLock);
        for (auto& entry : _inboundMessages) {
            for (auto& fragment : entry.fragments) ReliablePacketPool::Return(std::move(fragment));
            entry.fragments.clear();
            // The fragments are gone but the vector keeps its capacity, which StoreFragment
            // reuses.
            _spareEntries.push_back(std::move(entry));
        }
        _inboundMessages.clear();
        _bufferedBytes = 0;
        _bufferedFragments = 0;
        _lastInboundMessageId = 0;
        // Ids repeat after a reset, so an old key left here would make a new fragment look like a
        // duplicate and be discarded.
        std::fill(_messageWindow.begin(), _messageWindow.end(), 0);
        _windowCount = 0;
    }
    std::lock_guard guard(_group._lock);
    ReturnAllOutboundLocked();
    _lastOutboundMessageId = 0;
}

// ---- Receiving ----

void MessageHandler::SendAck(int32_t messageId, int32_t packetIndex) {
    // One buffer serves all ACKs. AddToBuffer holds _inboundLock around each call, so two threads
    // cannot fill it at once; a delegate that keeps the data past its return must copy it.
    _ackPacket[0] = static_cast<uint8_t>(PacketType::ACK);
    Wire::PutBigEndian32(_ackPacket + 1, messageId);
    Wire::PutBigEndian16(_ackPacket + 5, packetIndex);
    if (_logger.WriteLog(LogType::DetailedLog) && _logger.WriteLog(LogType::Send | LogType::SendAck))
        _logger.Log(LogLevel::Info,
                    Cat("Sending ACK packet message id ", messageId, " packet index ", packetIndex));
    _sendAckDelegate(_ackPacket, AckPacketSize);
}

bool MessageHandler::WindowContains(int64_t key) const {
    // Only the filled part is compared, so unused slots cannot match a key.
    for (int32_t i = 0; i < _windowCount; ++i)
        if (_messageWindow[static_cast<size_t>(i)] == key) return true;
    return false;
}

void MessageHandler::WindowAdd(int64_t key) {
    // Oldest first; once full, the oldest key gives way.
    const auto size = static_cast<int32_t>(_messageWindow.size());
    if (_windowCount < size) {
        _messageWindow[static_cast<size_t>(_windowCount++)] = key;
        return;
    }
    // With room for three, keys 10, 11, 12 become 11, 12, 13 when 13 arrives. A window of one
    // moves zero bytes and is simply overwritten.
    std::memmove(_messageWindow.data(), _messageWindow.data() + 1,
                 (_messageWindow.size() - 1) * sizeof(int64_t));
    _messageWindow.back() = key;
}

// A linear search, because ReleaseEntry fills gaps with the last entry and so keeps no order. The
// pointer is valid only until _inboundMessages changes.
MessageHandler::InboundEntry* MessageHandler::FindInbound(int32_t messageId) {
    for (auto& entry : _inboundMessages)
        if (entry.id == messageId) return &entry;
    return nullptr;
}

bool MessageHandler::HasRoomFor(int32_t messageId, bool newEntry, int32_t) {
    // The next message is let in whatever the buffer holds: everything stored waits for it, so
    // refusing it would block delivery for good. Widening to 64 bits keeps the sum from
    // overflowing.
    if (static_cast<int64_t>(_lastInboundMessageId) + 1 == messageId)
        return true;  // bounded by the count check
    // The next message's own entry and fragments are left out of both limits. Adding 1 cannot
    // overflow, as AddToBuffer has already returned for ids up to the last delivered one.
    const InboundEntry* next = FindInbound(_lastInboundMessageId + 1);
    const auto laterEntries = static_cast<int32_t>(_inboundMessages.size()) - (next ? 1 : 0);
    if (newEntry && laterEntries >= _maxBufferedMessages) return false;
    const int64_t laterFragments =
        _bufferedFragments - (next ? static_cast<int64_t>(next->fragments.size()) : 0);
    // Each fragment is charged a full MTU, the size asked of the pool, however short its payload.
    // With an MTU of 1200 and a limit of 6000, the fifth later fragment fits exactly and the sixth
    // is refused.
    return (laterFragments + 1) * _mtu <= _maxBufferedBytes;
}

void MessageHandler::StoreFragment(InboundEntry* entry, int32_t messageId, int32_t packetIndex,
                                   int32_t packetCount, int32_t payloadLength, const uint8_t* buffer,
                                   int32_t offset, int32_t length) {
    auto fragment = ReliablePacketPool::Get(_mtu);
    // Header and payload were checked to fit the MTU, so the cap can cut only surplus bytes at the
    // end of the datagram. The header is stored too: GetNextPacket reads the fragment count from
    // it.
    const auto copied = static_cast<size_t>(std::min(length, _mtu));
    std::memcpy(fragment->data.data(), buffer + offset, copied);
    fragment->packetIndex = packetIndex;
    fragment->dataLength = payloadLength;
    if (!entry) {
        if (!_spareEntries.empty()) {
            _inboundMessages.push_back(std::move(_spareEntries.back()));
            _spareEntries.pop_back();
        } else {
            _inboundMessages.emplace_back();
        }
        // Set after the insertion, which may have moved the whole vector. Pointers to entries
        // obtained earlier are invalid from then on.
        entry = &_inboundMessages.back();
        entry->id = messageId;
        entry->packetCount = packetCount;
        entry->bytes = 0;
    }
    entry->fragments.push_back(std::move(fragment));
    entry->bytes += payloadLength;
    _bufferedBytes += payloadLength;
    ++_bufferedFragments;
}

// Returns whatever fragments remain, then fills the gap with the last entry so that removal does
// not shift the others. Afterwards the argument no longer refers to the released message.
void MessageHandler::ReleaseEntry(InboundEntry* entry) {
    _bufferedFragments -= static_cast<int64_t>(entry->fragments.size());
    for (auto& fragment : entry->fragments) ReliablePacketPool::Return(std::move(fragment));
    entry->fragments.clear();
    _bufferedBytes -= entry->bytes;
    entry->bytes = 0;
    const auto index = static_cast<size_t>(entry - _inboundMessages.data());
    _spareEntries.push_back(std::move(_inboundMessages[index]));
    // Skipped when the entry is itself the last, which would be a move onto itself.
    if (index + 1 != _inboundMessages.size()) _inboundMessages[index] = std::move(_inboundMessages.back());
    _inboundMessages.pop_back();
}

std::span<const uint8_t> MessageHandler::TakeEntry(InboundEntry* entry) {
    const auto stored = static_cast<int64_t>(entry->fragments.size());
    auto data = GetData(entry->fragments);
    // GetData takes the fragments it has joined out of the vector, so they are subtracted here.
    // For three stored and three joined, 3 go now and ReleaseEntry subtracts 0; the byte count is
    // left wholly to ReleaseEntry.
    _bufferedFragments -=
        stored - static_cast<int64_t>(entry->fragments.size());  // ReleaseEntry counts the rest
    ReleaseEntry(entry);
    return data;
}

std::span<const uint8_t> MessageHandler::GetData(
    std::vector<std::unique_ptr<ReliablePacket>>& reliablePackets) {
    // Fragments are stored in order of arrival. After sorting, joining stops at the first gap: 0,
    // 1, 3 would yield the first two and leave 3 behind to be logged.
    std::sort(reliablePackets.begin(), reliablePackets.end(),
              [](const auto& a, const auto& b) { return a->packetIndex < b->packetIndex; });
    size_t total = 0;
    size_t complete = 0;
    for (; complete < reliablePackets.size(); ++complete) {
        if (reliablePackets[complete]->packetIndex != static_cast<int32_t>(complete)) break;
        total += static_cast<size_t>(reliablePackets[complete]->dataLength);
    }
    // The buffer is reused for each message, so the returned view lasts only until the next
    // message is assembled. It is read after _inboundLock is released, so the caller must be done
    // with it before feeding in or fetching more.
    _assembly.resize(total);
    size_t at = 0;
    for (size_t i = 0; i < complete; ++i) {
        ReliablePacket& fragment = *reliablePackets[i];
        std::memcpy(_assembly.data() + at, fragment.data.data() + ControlDataSize,
                    static_cast<size_t>(fragment.dataLength));
        at += static_cast<size_t>(fragment.dataLength);
        ReliablePacketPool::Return(std::move(reliablePackets[i]));
    }
    reliablePackets.erase(reliablePackets.begin(),
                          reliablePackets.begin() + static_cast<std::ptrdiff_t>(complete));
    if (!reliablePackets.empty() && _logger.WriteLog(LogType::Error))
        _logger.Log(LogLevel::Error, Cat("Message id ", _lastInboundMessageId, " processing error"));
    if (_logger.WriteLog(LogType::Receive | LogType::ReceiveReliable))
        _logger.Log(LogLevel::Info,
                    Cat("Message id ", _lastInboundMessageId, " processing ", total, " bytes"));
    return {_assembly.data(), total};
}

// Yields at most one message. No value means nothing can be delivered yet, whether the fragment
// was stored, repeated or dropped; an empty span is a delivered message without payload. Messages
// already buffered behind the delivered one are fetched with GetNextPacket.
std::optional<std::span<const uint8_t>> MessageHandler::AddToBuffer(const uint8_t* buffer, int32_t offset,
                                                                    int32_t length) {
    // Everything here comes from the network: check the header before trusting any field.
    auto invalid = [&](const char* why) {
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Error, Cat("Invalid reliable packet dropped: ", why));
        return std::nullopt;
    };
    // Must come before the getters, which read the header without checking.
    if (length < ControlDataSize) return invalid("shorter than its header");
    const int32_t messageId = GetMessageId(buffer, offset);
    const int32_t packetIndex = GetPacketIndex(buffer, offset);
    const int32_t packetCount = GetPacketCount(buffer, offset);
    const int32_t payloadLength = GetPayloadLength(buffer, offset);
    const int32_t payloadSize = _mtu - ControlDataSize;
    if (packetCount < 1) return invalid("packet count 0");
    if (packetIndex >= packetCount) return invalid("packet index beyond its count");
    if (payloadLength > length - ControlDataSize) return invalid("payload longer than the datagram");
    if (payloadLength > payloadSize) return invalid("payload longer than the MTU allows");

    std::lock_guard guard(_inboundLock);
    // Judged from the claimed count with every fragment taken as full, so an oversized message is
    // refused at its first fragment. With 1000 payload bytes each, a count of 20 is weighed as
    // 20000 even if the last is short. The lock is needed because SetInboundLimits may change the
    // limit.
    if (static_cast<int64_t>(packetCount) * payloadSize > _maxMessageBytes)
        return invalid("message too large");
    if (_logger.WriteLog(LogType::DetailedLog) &&
        _logger.WriteLog(LogType::Receive | LogType::ReceiveReliable))
        _logger.Log(LogLevel::Info, Cat("Receiving reliable message id ", messageId, " index ", packetIndex,
                                        " packetcount ", packetCount, " payload ", payloadLength, " bytes"));
    const bool logReceive = _logger.WriteLog(LogType::Receive | LogType::ReceiveReliable);
    const bool logDetail = logReceive && _logger.WriteLog(LogType::DetailedLog);

    if (messageId <= _lastInboundMessageId) {
        // Acknowledged again although it is discarded: the earlier ACK may have been lost, and the
        // peer would keep resending until it times out.
        SendAck(messageId, packetIndex);
        if (logReceive)
            _logger.Log(LogLevel::Warning, Cat("Message id ", messageId,
                                               " has duplicate packet, message has already been processed"));
        return std::nullopt;
    }
    // Puts the id above the low 32 bits and the index within them, so different pairs give
    // different keys. Id 2, index 3 becomes 2 * 4294967296 + 3 = 8589934595.
    const int64_t key = static_cast<int64_t>(messageId) * (int64_t{1} << 32) + packetIndex;
    if (WindowContains(key)) {
        SendAck(messageId, packetIndex);
        if (logReceive)
            _logger.Log(LogLevel::Warning,
                        Cat("Message id ", messageId, " index ", packetIndex, " has a duplicate"));
        return std::nullopt;
    }
    const bool next = static_cast<int64_t>(_lastInboundMessageId) + 1 == messageId;
    InboundEntry* entry = FindInbound(messageId);
    if (entry) {
        // Completion is judged by comparing the stored fragments with the count, so all fragments
        // of a message have to agree on it. The odd one is dropped without an ACK.
        if (entry->packetCount != packetCount)
            return invalid("packet count differs from the message's other packets");
        // Catches duplicates whose key has already been pushed out of the window. Storing an index
        // twice would make the message look complete with another fragment missing.
        for (const auto& fragment : entry->fragments) {
            if (fragment->packetIndex != packetIndex) continue;
            SendAck(messageId, packetIndex);
            if (logReceive)
                _logger.Log(LogLevel::Warning,
                            Cat("Message id ", messageId, next ? " (next) index " : " (future) index ",
                                packetIndex, " is a duplicate"));
            return std::nullopt;
        }
    }
    if (!(next && packetCount == 1) && !HasRoomFor(messageId, entry == nullptr, payloadLength)) {
        // Not acknowledged: the peer resends it once the buffer has drained.
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Warning,
                        Cat("Message id ", messageId, " index ", packetIndex, " dropped, buffer full"));
        return std::nullopt;
    }

    // Recorded and acknowledged only once the fragment is sure to be kept. Doing either before the
    // room check would stop the peer from resending a dropped fragment, or make its resend look
    // like a duplicate.
    WindowAdd(key);
    SendAck(messageId, packetIndex);
    if (next) {
        if (packetCount == 1) {
            ++_lastInboundMessageId;
            if (logReceive)
                _logger.Log(LogLevel::Info, Cat("Message id ", messageId, " (next) fully received, ",
                                                payloadLength, " bytes"));
            // A whole message in one datagram skips the buffer, so the view points into the
            // caller's own data and not into _assembly.
            return GetPayload(buffer, offset, payloadLength);
        }
        if (!entry) {
            StoreFragment(nullptr, messageId, packetIndex, packetCount, payloadLength, buffer, offset,
                          length);
            if (logDetail)
                _logger.Log(LogLevel::Info, Cat("New message id ", messageId, " (next / index ", packetIndex,
                                                ") added to buffer"));
            return std::nullopt;
        }
        // Duplicates were ruled out above, so with a count of 3 and two stored, the one in hand
        // must be the missing fragment.
        if (static_cast<int32_t>(entry->fragments.size()) == packetCount - 1) {
            StoreFragment(entry, messageId, packetIndex, packetCount, payloadLength, buffer, offset, length);
            // Advanced before TakeEntry because GetData names the message in its log lines by this
            // id.
            ++_lastInboundMessageId;
            if (logReceive) _logger.Log(LogLevel::Info, Cat("Message id ", messageId, " fully received"));
            return TakeEntry(entry);
        }
    } else if (!entry) {
        // Even when complete, a later message stays buffered until those before it are delivered;
        // GetNextPacket releases it.
        StoreFragment(nullptr, messageId, packetIndex, packetCount, payloadLength, buffer, offset, length);
        if (logDetail)
            _logger.Log(LogLevel::Info, Cat("New message id ", messageId, " (future / index ", packetIndex,
                                            ") added to buffer"));
        if (packetCount == 1 && logReceive)
            _logger.Log(LogLevel::Info, Cat("Message id ", messageId, " (future) fully received"));
        return std::nullopt;
    }
    // Reached when the message already has an entry and is not deliverable yet. Passing that entry
    // adds nothing to _inboundMessages, so the pointer is still good for the log line below.
    StoreFragment(entry, messageId, packetIndex, packetCount, payloadLength, buffer, offset, length);
    if (logDetail)
        _logger.Log(LogLevel::Info, Cat("Message id ", messageId, " (next) index ", packetIndex,
                                        " added to buffer. Buffer size ", entry->fragments.size()));
    return std::nullopt;
}

// Call it repeatedly after a delivery until it returns no value, as several finished messages may
// be waiting. Each call overwrites the data of the previous one.
std::optional<std::span<const uint8_t>> MessageHandler::GetNextPacket() {
    std::lock_guard guard(_inboundLock);
    // Without this check, adding 1 below would overflow at the last possible id.
    if (_lastInboundMessageId == INT32_MAX) return std::nullopt;
    InboundEntry* entry = FindInbound(_lastInboundMessageId + 1);
    if (!entry) return std::nullopt;
    if (entry->fragments.empty()) {
        if (_logger.WriteLog(LogType::Error))
            _logger.Log(LogLevel::Error, "Message Handler GetNextPacket missing packet");
        return std::nullopt;
    }
    // The count comes from the header stored with the first fragment; AddToBuffer made sure the
    // others agree. An incomplete message stays where it is.
    if (static_cast<int32_t>(entry->fragments.size()) !=
        GetPacketCount(entry->fragments.front()->data.data(), 0))
        return std::nullopt;
    ++_lastInboundMessageId;
    return TakeEntry(entry);
}

// ---- Observation ----

std::vector<MessageHandler::FragmentView> MessageHandler::OutboundFragments() const {
    // The views are copies made under the lock, so they stay readable while the queue moves on,
    // though they may soon be out of date.
    std::lock_guard guard(_group._lock);
    std::vector<FragmentView> views;
    for (size_t i = _outboundHead; i < _outbound.size(); ++i) {
        const Message* message = _outbound[i].message.get();
        if (!message) continue;
        for (const auto& p : message->reliablePackets)
            views.push_back({message->id, p->packetIndex, p->state, p->retransmissionCount, p->time});
    }
    return views;
}

int32_t MessageHandler::OutboundMessageCount() const {
    std::lock_guard guard(_group._lock);
    // Not the size of _outbound, which also counts slots of finished messages not yet compacted
    // away.
    return _outboundLive;
}

int32_t MessageHandler::LastInboundMessageId() const {
    std::lock_guard guard(_inboundLock);
    return _lastInboundMessageId;
}

int32_t MessageHandler::BufferedMessageCount() const {
    std::lock_guard guard(_inboundLock);
    // Includes messages that are still missing fragments, as well as complete ones waiting their
    // turn.
    return static_cast<int32_t>(_inboundMessages.size());
}

int64_t MessageHandler::BufferedBytes() const {
    std::lock_guard guard(_inboundLock);
    // Counts payload only, so it can be well below the figure HasRoomFor weighs against the limit,
    // which takes a full MTU per fragment.
    return _bufferedBytes;
}

bool MessageHandler::TimerActive() {
    // Reports on the process-wide group alone; a handler given a group of its own is not reflected
    // here.
    return OutboundGroup::Process().TimerActive();
}

bool MessageHandler::IsRegistered(const MessageHandler& handler) {
    std::lock_guard guard(handler._group._lock);
    return handler._registered;
}

int32_t MessageHandler::OutboundCheckInterval() {
    return OutboundGroup::Process().CheckInterval();
}

}  // namespace Vantorel::UDP
