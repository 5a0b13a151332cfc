#include "server/GameServer.h"

#include <sched.h>

#include <algorithm>
#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "net/Vantorel.Commands/UdpCommandObjectWriteHandler.h"
#include "net/Vantorel.TCP/CommandObjectWriteHandler.h"
#include "net/Vantorel.TCP/DataContainer.h"
#include "net/Vantorel.TCP/PacketHandler.h"
#include "net/Vantorel.UDP/NetManager.h"
#include "net/Vantorel.UDP/OutboundGroup.h"
#include "net/Vantorel.UDP/PacketHandler.h"
#include "net/Vantorel.UDP/PacketType.h"
#include "net/Vantorel.Wispmarsh.Common/GameConstants.h"
#include "server/AddressKey.h"
#include "server/AdmissionTable.h"
#include "server/DatagramAddressing.h"
#include "server/InputBudget.h"
#include "server/LogSummary.h"
#include "server/OpenFileLimit.h"
#include "server/PendingHandshakes.h"
#include "server/ServerLog.h"
#include "server/UdpHandshake.h"

namespace Wispmarsh::Server {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
using Vantorel::Commands::CommandObjectReader;
using Vantorel::Commands::CommandObjectWriter;
using Vantorel::Commands::CommandValue;
using Vantorel::Serialization::ObjectRef;

const Vantorel::Serialization::EnumInfo* CommandInfo() {
    return &Vantorel::Serialization::EnumInfoOf<Command>();
}

std::string Text(const tcp::endpoint& e) {
    std::ostringstream s;
    s << "tcp " << e;
    return s.str();
}
std::string Text(const udp::endpoint& e) {
    std::ostringstream s;
    s << "udp " << e;
    return s.str();
}

// Commands are small: a session's read and assembly buffers start at 1 KiB, within what the
// allocator's per-thread caches hold (a larger buffer is allocated and freed under an arena lock,
// sessions come and go by the thousand, and they die on other threads than they were born on).
// Larger commands grow the assembly buffer.
constexpr size_t TcpReadChunk = 1024;
constexpr size_t MaxPendingWriteBytes = 1 << 20;
// Datagrams taken from a socket in one go before the loop's other work gets a turn.
constexpr int DatagramsPerTurn = 64;
// Replies waiting for acknowledgement; a client that asks without ever acknowledging is cut off.
constexpr int32_t MaxUnacknowledgedReplies = 256;
constexpr int32_t UdpBufferedBytes = 256 * 1024;
constexpr auto LogSummaryInterval = std::chrono::seconds(10);
// Accepting again after the system ran out of files: first after this, doubling up to a second.
constexpr auto FirstAcceptBackoff = std::chrono::milliseconds(20);
constexpr auto LastAcceptBackoff = std::chrono::milliseconds(1000);

// The cores this process may run on (fewer than the machine's under taskset or a container's
// CPU set): one worker per core.
int32_t UsableCores() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
        return CPU_COUNT(&cpus);
    }
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

using EndpointHash = UdpEndpointHash;

// Token buckets per source address, so one address cannot flood the server with handshakes.
class HandshakeLimiter {
public:
    explicit HandshakeLimiter(double perSecond) : _rate(perSecond), _burst(std::max(1.0, perSecond * 2)) {}
    bool Allow(const asio::ip::address& address) {
        std::lock_guard lock(_lock);
        const auto now = Clock::now();
        if (_buckets.size() > MaxAddresses) {
            Prune(now);
        }
        auto [it, inserted] = _buckets.try_emplace(AddressKey::Of(address), Bucket{_burst, now});
        auto& bucket = it->second;
        const double seconds = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(_burst, bucket.tokens + seconds * _rate);
        bucket.last = now;
        if (bucket.tokens < 1) {
            return false;
        }
        bucket.tokens -= 1;
        return true;
    }

private:
    static constexpr size_t MaxAddresses = 100000;
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void Prune(Clock::time_point now) {
        // Full buckets carry no information; if everything is busy, start afresh.
        std::erase_if(_buckets, [&](const auto& entry) {
            return std::chrono::duration<double>(now - entry.second.last).count() * _rate +
                       entry.second.tokens >=
                   _burst;
        });
        if (_buckets.size() > MaxAddresses) {
            _buckets.clear();
        }
    }
    std::mutex _lock;
    double _rate;
    double _burst;
    std::unordered_map<AddressKey, Bucket, AddressKeyHash> _buckets;
};

}  // namespace

class TcpSession;
class UdpSession;

struct GameServer::Impl {
    Impl(const ServerConfig& c, PlayerStore& s, const ServerKeys& k)
        : config(c),
          logic(s, k, c),
          limiter(c.handshakesPerSecond),
          inputBudget(static_cast<size_t>(c.maxBufferedInputBytes)) {}

    const ServerConfig& config;
    GameLogic logic;
    TransportCounters counters;
    HandshakeLimiter limiter;
    // Places for clients; made at start, once the open-file limit is known.
    std::unique_ptr<AdmissionTable> admission;
    InputBudget inputBudget;
    // Refusals and failing accepts: the first of each kind at once, the rest counted per interval.
    LogSummary refusals{ServerLogLevel::Warning};
    Clock::duration acceptBackoff{};
    // One event loop per worker thread: a connection lives on one loop for its whole life, so
    // its handlers run in order without a strand and no completion is handed between threads.
    // New connections go to the loops in turn.
    struct Worker {
        // The UDP sessions of this loop keep their unacknowledged replies here, so their sends
        // and acknowledgements never wait for other loops' sessions. Declared before the loop:
        // the sessions the loop still holds go first.
        Vantorel::UDP::OutboundGroup outbound;
        asio::io_context io{1};
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::thread thread;
        // This loop's socket on the shared UDP port. The system hands all datagrams of one
        // client endpoint to the same socket of the port, so that endpoint's session lives on
        // this loop and its datagrams are handled where they arrive. Without port sharing
        // (an old kernel) only the first loop has a socket.
        std::unique_ptr<udp::socket> udpSocket;
        // Sends run in parallel from any thread (each is one system call); closing waits for them.
        std::shared_mutex udpLock;
        std::atomic<bool> segmented{false};  // the socket's kernel splits one send into datagrams
        // Datagrams are taken this many at a time.
        std::vector<ReceivedDatagram> received = std::vector<ReceivedDatagram>(16);
        static_assert(ReceivedDatagram::Capacity >= static_cast<size_t>(*std::max_element(
                                                        Vantorel::UDP::NetManager::PossibleMtu.begin(),
                                                        Vantorel::UDP::NetManager::PossibleMtu.end())),
                      "a datagram of the largest MTU must fit");
        mutable std::mutex sessionsLock;
        std::unordered_map<udp::endpoint, std::shared_ptr<UdpSession>, EndpointHash> udpSessions;
        // Answered endpoints not heard from since; only this loop touches it.
        std::unique_ptr<PendingHandshakes> pending;
        GameServer::DatagramSink detachedSink;  // without a socket: where sends go

        void SendUdp(bool fromDestination, const udp::endpoint& to, const asio::ip::address& from,
                     const uint8_t* data, size_t length) {
            std::error_code ignored;
            std::shared_lock lock(udpLock);
            if (!udpSocket || !udpSocket->is_open()) {
                if (detachedSink) detachedSink(to.port(), std::span<const uint8_t>(data, length));
                return;
            }
            SendOneLocked(fromDestination, to, from, data, length);
        }

        // Datagrams of segment bytes each (the last may be shorter) to one client: one system
        // call where the kernel segments sends, one per datagram where it does not.
        void SendUdpRun(bool fromDestination, const udp::endpoint& to, const asio::ip::address& from,
                        const uint8_t* data, size_t length, size_t segment) {
            std::error_code ignored;
            std::shared_lock lock(udpLock);
            if (!udpSocket || !udpSocket->is_open()) {
                for (size_t offset = 0; detachedSink && offset < length; offset += segment) {
                    const size_t n = std::min(segment, length - offset);
                    detachedSink(to.port(), std::span<const uint8_t>(data + offset, n));
                }
                return;
            }
            if (segmented.load(std::memory_order_relaxed)) {
                if (SendSegmented(*udpSocket, data, length, segment, to,
                                  fromDestination ? from : asio::ip::address(), ignored)) {
                    return;
                }
                segmented = false;
            }
            for (size_t offset = 0; offset < length; offset += segment) {
                SendOneLocked(fromDestination, to, from, data + offset, std::min(segment, length - offset));
            }
        }

        // With udpLock held and the socket open.
        void SendOneLocked(bool fromDestination, const udp::endpoint& to, const asio::ip::address& from,
                           const uint8_t* data, size_t length) {
            std::error_code ignored;
            if (fromDestination && !from.is_unspecified()) {
                SendFrom(*udpSocket, data, length, to, from, ignored);
            } else {
                udpSocket->send_to(asio::buffer(data, length), to, 0, ignored);
            }
        }
    };
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<size_t> nextWorker{0};
    // Sessions waiting for work that finishes elsewhere (a commit); Stop() waits for them.
    std::atomic<int64_t> awaiting{0};
    // Accepting has a thread of its own: behind a busy loop's decrypts, connections would wait
    // in the backlog for tens of milliseconds while the other loops run short of work.
    asio::io_context acceptIo{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> acceptWork;
    std::thread acceptThread;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Declared after their loop, so they are destroyed while its timer service still exists.
    std::unique_ptr<asio::steady_timer> summaryTimer;  // on the accept loop
    std::unique_ptr<asio::steady_timer> acceptRetry;   // likewise: accepting again after running out of files
    bool answerFromDestination = false;                // bound to every address: answer from the one used
    std::string connectionKey;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex sessionsLock;  // the TCP sessions; each worker guards its UDP ones
    std::unordered_set<std::shared_ptr<TcpSession>> tcpSessions;

    size_t UdpSessionCount() const {
        size_t count = 0;
        for (const auto& w : workers) {
            std::lock_guard lock(w->sessionsLock);
            count += w->udpSessions.size();
        }
        return count;
    }
    size_t PendingCount() const {
        size_t count = 0;
        for (const auto& w : workers) {
            std::lock_guard lock(w->sessionsLock);
            count += w->pending ? w->pending->Size() : 0;
        }
        return count;
    }
    size_t SessionCount() const {
        size_t tcp = 0;
        {
            std::lock_guard lock(sessionsLock);
            tcp = tcpSessions.size();
        }
        return tcp + UdpSessionCount();
    }
    // Counts a refused client and writes it to the log's summary.
    void Refused(std::atomic<int64_t>& counter, const char* what) {
        ++counter;
        refusals.Note(what);
    }
    void Refused(AdmissionTable::Verdict verdict, bool tcp);
    void SummarizeLater();
    Worker& NextWorker() {
        return *workers[nextWorker.fetch_add(1, std::memory_order_relaxed) % workers.size()];
    }
    void Accept();
    void AcceptFailed(const std::error_code& ec);
    void Admit(tcp::socket socket, const tcp::endpoint& peer);
    tcp::endpoint acceptedPeer;  // the accept thread's: where the connection it takes comes from
    void ReceiveUdp(Worker& worker);
    void DrainUdp(Worker& worker);
    void OnDatagram(Worker& worker, const ReceivedDatagram& datagram);
    void RemoveTcp(const std::shared_ptr<TcpSession>& session) {
        std::lock_guard lock(sessionsLock);
        tcpSessions.erase(session);
    }
    void RemoveUdp(Worker& worker, const udp::endpoint& endpoint, const UdpSession* expected);

    // The connection limit in force (maxConnections, or less when open files are short).
    size_t maxConnections = 0;
    // The tables the workers' loops share; after the workers are made.
    void Prepare(size_t connections) {
        maxConnections = connections;
        AdmissionTable::Limits limits;
        limits.total = connections;
        limits.perAddress = static_cast<size_t>(config.maxConnectionsPerAddress);
        limits.grace = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(config.loginTimeout / 10));
        admission = std::make_unique<AdmissionTable>(limits);
        const size_t pendingPerLoop = std::max<size_t>(
            16, static_cast<size_t>(config.maxPendingHandshakes) / std::max<size_t>(1, workers.size()));
        for (auto& w : workers) {
            w->pending = std::make_unique<PendingHandshakes>(
                pendingPerLoop, std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double, std::milli>(config.handshakeTimeout)));
        }
    }
};

// A connection's commands are answered in the order they came. While one waits for storage
// (a commit on the store's thread), the ones arriving after it are held here, and handled once
// it is done.
class CommandOrder {
public:
    static constexpr size_t MaxHeld = 64;

    bool Waiting() const { return _waits > 0; }
    void Wait() { ++_waits; }
    // False when a client sends more than this while it waits; it is then cut off.
    bool Hold(CommandObjectReader& reader, size_t maxBytes) {
        const size_t bytes = reader.DataContainer().size();
        if (_held.size() >= MaxHeld || _bytes + bytes > maxBytes) {
            return false;
        }
        _bytes += bytes;
        _held.push_back(std::move(reader));
        return true;
    }
    // The wait is over. What runs next may start a new wait before the held commands resume.
    void Done() { --_waits; }
    // Hands the held commands to handle in order, until one waits again.
    template <class Handle>
    void Resume(Handle&& handle) {
        while (_waits == 0 && !_held.empty()) {
            CommandObjectReader reader = std::move(_held.front());
            _held.pop_front();
            _bytes -= reader.DataContainer().size();
            handle(reader);
        }
    }

private:
    int _waits = 0;  // waits under way; several may overlap
    std::deque<CommandObjectReader> _held;
    size_t _bytes = 0;
};

// What sessions of both transports share. Commands are answered in the order they came, those
// behind one being stored are held, and a close asked for meanwhile waits for them. An idle
// timer drops a client silent for disconnectTimeout and keeps a quiet connection alive.
// Derived provides CloseNow(), Closed(), Executor(), shared_from_this(), LastSend(),
// SendKeepAlive() and ClosesOnDisconnect (whether the session ends when its client says goodbye).
template <class Derived>
class SessionCore : public Vantorel::Commands::ICommandHandler,
                    public ReplySink,
                    public AdmissionTable::Member {
public:
    bool HandleCommand(CommandObjectReader& reader, void*) override {
        if (Self().Closed() || _closeWhenDone) {
            return true;
        }
        if (_order.Waiting()) {
            if (!_order.Hold(reader, static_cast<size_t>(_server.config.maxMessageBytes))) {
                ServerLog::Warning(_session.remote + ": closing, too many commands while one is stored");
                Self().CloseNow();
            }
            return true;
        }
        const bool handled = _server.logic.Handle(_session, reader, *this);
        NoteIdentity();
        return handled;
    }

    // The server is full and this client never identified itself: a new one takes its place.
    // Any thread.
    void GiveWay() override {
        ++_server.counters.unidentifiedGaveWay;
        _server.refusals.Note("dropped unidentified clients to make room for new ones");
        Self().Close();
    }

    // Its place in the admission table, left when the session closes.
    void Admitted(uint64_t place) { _place = place; }

    // `then` runs on the session's own loop; the session stays alive until it has.
    void Await(std::function<void(Resume resume)> start, std::function<void()> then) override {
        _order.Wait();
        ++_server.awaiting;
        auto& server = _server;
        start([self = Self().shared_from_this(), then = std::move(then), &server] {
            auto executor = self->Executor();
            asio::post(executor, [self, then] { self->Resumed(then); });
            --server.awaiting;
        });
    }

    void Resumed(const std::function<void()>& then) {
        _order.Done();
        then();
        NoteIdentity();
        _order.Resume([this](CommandObjectReader& reader) {
            _server.logic.Handle(_session, reader, *this);
            NoteIdentity();
        });
        if (!_order.Waiting() && (_closeWhenDone || (Derived::ClosesOnDisconnect && _session.disconnected))) {
            Self().CloseNow();
        }
    }

protected:
    SessionCore(GameServer::Impl& server, const asio::any_io_executor& executor)
        : _server(server), _timer(executor), _lastReceive(Clock::now()), _opened(_lastReceive) {}

    // Once the client has identified itself, it keeps its place when the server is full.
    void NoteIdentity() {
        if (!_identified && _session.playerId != 0) {
            _identified = true;
            if (_place != 0) {
                _server.admission->Identified(_place);
            }
        }
    }
    // From CloseNow, on the session's loop.
    void LeaveTable() {
        if (_place != 0) {
            _server.admission->Leave(_place);
            _place = 0;
        }
    }

    // Checks twice per keep-alive interval; runs on the session's loop.
    void ArmTimer() {
        _timer.expires_after(
            std::chrono::milliseconds(static_cast<int64_t>(_server.config.pingInterval / 2)));
        _timer.async_wait([self = Self().shared_from_this()](std::error_code ec) {
            if (!ec) {
                self->OnTimer();
            }
        });
    }

    // After the command being stored, and those held behind it, are handled.
    void CloseWhenDone() {
        if (_order.Waiting()) {
            _closeWhenDone = true;
        } else {
            Self().CloseNow();
        }
    }

    GameServer::Impl& _server;
    Session _session;
    asio::steady_timer _timer;
    Clock::time_point _lastReceive;
    Clock::time_point _opened;
    uint64_t _place = 0;
    bool _identified = false;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    void OnTimer() {
        if (Self().Closed()) {
            return;
        }
        const auto now = Clock::now();
        const auto& config = _server.config;
        if (std::chrono::duration<double, std::milli>(now - _lastReceive).count() >
            config.disconnectTimeout) {
            ++_server.counters.idleDrops;
            ServerLog::Info(_session.remote + ": dropped after " +
                            std::to_string(static_cast<int64_t>(config.disconnectTimeout)) +
                            " ms of silence");
            CloseWhenDone();
            return;
        }
        // Holding a place without ever identifying (a client still being stored is left alone).
        if (!_identified && !_order.Waiting() &&
            std::chrono::duration<double, std::milli>(now - _opened).count() > config.loginTimeout) {
            ++_server.counters.loginTimeouts;
            _server.refusals.Note("dropped clients that did not identify themselves within loginTimeout");
            CloseWhenDone();
            return;
        }
        if (std::chrono::duration<double, std::milli>(now - Self().LastSend()).count() >=
            _server.config.pingInterval) {
            Self().SendKeepAlive();
        }
        ArmTimer();
    }

    CommandOrder _order;
    bool _closeWhenDone = false;
};

// ---- TCP ---------------------------------------------------------------------------------------

class TcpSession : public std::enable_shared_from_this<TcpSession>,
                   public SessionCore<TcpSession>,
                   public InputBudget::Holder {
public:
    static constexpr bool ClosesOnDisconnect = false;  // the client hangs up itself
    friend class SessionCore<TcpSession>;

    // The socket belongs to one worker's loop; everything of this session runs there.
    TcpSession(GameServer::Impl& server, tcp::socket socket, const tcp::endpoint& peer)
        : SessionCore(server, socket.get_executor()),
          _executor(socket.get_executor()),
          _socket(std::move(socket)),
          _buffer(TcpReadChunk),
          _container(static_cast<int32_t>(TcpReadChunk), server.config.maxMessageBytes) {
        _session.remote = Text(peer);
#ifndef __linux__
        std::error_code ec;
        _socket.set_option(tcp::no_delay(true), ec);  // Linux hands it down from the listening socket
#endif
    }

    void Start() {
        _lastReceive = _lastSend = Clock::now();
        asio::dispatch(_executor, [self = shared_from_this()] {
            self->Read();
            self->ArmTimer();
        });
    }

    // Runs on any thread; the work happens on the session's loop. Commands already received are
    // still handled (and stored) first.
    void Close() {
        asio::post(_executor, [self = shared_from_this()] {
            std::error_code ignored;
            self->_socket.cancel(ignored);  // nothing more is read
            self->CloseWhenDone();
        });
    }

    tcp::socket::executor_type Executor() const {
        return _executor;
    }
    bool Closed() const {
        return _closed;
    }

    void Reply(CommandValue command, std::span<const ObjectRef> objects) override {
        if (_closed) {
            return;
        }
        if (!Vantorel::TCP::CommandObjectWriteHandler::NetSerialize(_writer, command, objects)) {
            ServerLog::Error(_session.remote + ": could not build reply " + std::to_string(command.Value));
            return;
        }
        Queue(std::span<const uint8_t>(_writer.DataContainer().data(), _writer.Position()));
    }

private:
    void Read() {
        _socket.async_read_some(
            asio::buffer(_buffer),
            [self = shared_from_this()](std::error_code ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(std::error_code ec, size_t n) {
        if (_closed) {
            return;
        }
        if (ec || n == 0) {
            CloseWhenDone();
            return;
        }
        _lastReceive = Clock::now();
        _container.unprocessedData.Append(std::span<const uint8_t>(_buffer.data(), n));
        try {
            _packets.HandleIncommingData(_container, this, *this, CommandInfo());
        } catch (const std::exception& e) {
            // The stream can no longer be cut into packages: this connection is over.
            ++_server.counters.tcpFramingErrors;
            ServerLog::Warning(_session.remote + ": closing, bad framing: " + e.what());
            CloseNow();
            return;
        }
        AccountInput();
        // The client sends its next command only once it has the answer just sent, so a read
        // now would find nothing. Behind the loop's other work it usually finds that command
        // already there and takes it at once.
        asio::post(_executor, [self = shared_from_this()] { self->Read(); });
    }

    // Replies gather in one buffer while the previous write is under way and leave together;
    // both buffers keep their capacity, so replying allocates nothing.
    void Queue(std::span<const uint8_t> bytes) {
        if (_sending.size() + _queued.size() + bytes.size() > MaxPendingWriteBytes) {
            ServerLog::Warning(_session.remote + ": closing, client does not read its replies");
            CloseNow();
            return;
        }
        _queued.insert(_queued.end(), bytes.begin(), bytes.end());
        _lastSend = Clock::now();
        if (_sending.empty()) {
            Write();
        }
    }

    void Write() {
        _sending.swap(_queued);
        asio::async_write(_socket, asio::buffer(_sending),
                          [self = shared_from_this()](std::error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(std::error_code ec) {
        if (_closed) {
            return;
        }
        if (ec) {
            CloseNow();
            return;
        }
        _sending.clear();
        if (!_queued.empty()) {
            Write();
        }
    }

    Clock::time_point LastSend() const {
        return _lastSend;
    }

    // What this connection's buffers hold beyond their first size counts against the server's
    // budget for input; once a command is complete they shrink back.
    void AccountInput() {
        auto& c = _container;
        if (c.unprocessedData.Empty() && c.packageData.empty() &&
            c.unprocessedData.Capacity() + c.packageData.capacity() > 2 * TcpReadChunk) {
            c.unprocessedData = Vantorel::TCP::ByteQueue(TcpReadChunk);
            c.packageData = std::vector<uint8_t>();
            c.packageData.reserve(TcpReadChunk);
        }
        const size_t capacity = c.unprocessedData.Capacity() + c.packageData.capacity();
        const size_t held = capacity > 2 * TcpReadChunk ? capacity - 2 * TcpReadChunk : 0;
        if (held != _inputReported) {
            _inputReported = held;
            _server.inputBudget.Set(this, weak_from_this(), held);
        }
    }
    void ReleaseInput() {
        if (_inputReported != 0) {
            _inputReported = 0;
            _server.inputBudget.Leave(this);
        }
    }
    // Its incomplete command is the oldest while the budget is exceeded. Any thread.
    void OverBudget() override {
        ++_server.counters.inputBudgetDrops;
        _server.refusals.Note(
            "dropped clients with the oldest incomplete commands: maxBufferedInputBytes reached");
        asio::post(_executor, [self = shared_from_this()] { self->CloseNow(); });
    }
    void SendKeepAlive() {
        const uint8_t keepAlive = static_cast<uint8_t>(Vantorel::TCP::PackageType::KeepAlive);
        Queue(std::span<const uint8_t>(&keepAlive, 1));
    }

    void CloseNow() {
        if (_closed) {
            return;
        }
        _closed = true;
        std::error_code ignored;
        _timer.cancel();
        _socket.shutdown(tcp::socket::shutdown_both, ignored);
        _socket.close(ignored);
        LeaveTable();
        ReleaseInput();
        _server.RemoveTcp(shared_from_this());
    }

    tcp::socket::executor_type _executor;
    tcp::socket _socket;
    std::vector<uint8_t> _buffer;
    Vantorel::TCP::DataContainer _container;
    Vantorel::TCP::PacketHandler _packets;
    CommandObjectWriter _writer{std::nullopt, 1024};
    std::vector<uint8_t> _sending;  // the write under way
    std::vector<uint8_t> _queued;   // what goes next
    Clock::time_point _lastSend;
    size_t _inputReported = 0;  // bytes counted against the input budget
    bool _closed = false;
};

void GameServer::Impl::Accept() {
    acceptor->async_accept(NextWorker().io, acceptedPeer, [this](std::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec != asio::error::operation_aborted && !stopping) {
                AcceptFailed(ec);
            }
            return;
        }
        acceptBackoff = Clock::duration::zero();
        Admit(std::move(socket), acceptedPeer);
        // Take what is already waiting in the backlog without a round through the reactor.
        for (int i = 0; i < 64 && !stopping; ++i) {
            tcp::socket next(NextWorker().io);
            acceptor->accept(next, acceptedPeer, ec);
            if (ec) {
                break;  // the next Accept reports it
            }
            Admit(std::move(next), acceptedPeer);
        }
        Accept();
    });
}

// Out of files (or memory), accepting again at once would fail again at once: the connections
// wait in the backlog while closing ones free their files, and accepting resumes after a pause
// that doubles while it keeps failing. Other errors concern one connection only.
void GameServer::Impl::AcceptFailed(const std::error_code& ec) {
    ++counters.acceptErrors;
    refusals.Note("accept failed: " + ec.message());
    const int error = ec.value();
    const bool exhausted = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    if (!exhausted) {
        Accept();
        return;
    }
    acceptBackoff = acceptBackoff == Clock::duration::zero()
                        ? Clock::duration(FirstAcceptBackoff)
                        : std::min<Clock::duration>(acceptBackoff * 2, LastAcceptBackoff);
    acceptRetry->expires_after(acceptBackoff);
    acceptRetry->async_wait([this](std::error_code waited) {
        if (!waited && !stopping) {
            Accept();
        }
    });
}

void GameServer::Impl::Admit(tcp::socket socket, const tcp::endpoint& peer) {
    auto session = std::make_shared<TcpSession>(*this, std::move(socket), peer);
    const auto place = admission->Admit(peer.address(), session, Clock::now());
    if (!place.Admitted()) {
        Refused(place.verdict, true);
        return;  // the socket closes with the session
    }
    session->Admitted(place.id);
    ++counters.tcpAccepted;
    {
        std::lock_guard lock(sessionsLock);
        tcpSessions.insert(session);
    }
    session->Start();
}

// ---- UDP ---------------------------------------------------------------------------------------

class UdpSession : public std::enable_shared_from_this<UdpSession>, public SessionCore<UdpSession> {
public:
    static constexpr bool ClosesOnDisconnect = true;  // nothing else tells the end of a datagram client
    friend class SessionCore<UdpSession>;

    UdpSession(GameServer::Impl& server, GameServer::Impl::Worker& worker, udp::endpoint endpoint,
               asio::ip::address local)
        : SessionCore(server, worker.io.get_executor()),
          _worker(worker),
          _endpoint(endpoint),
          _local(local),
          _executor(worker.io.get_executor()) {
        _session.remote = Text(endpoint);
        auto ping = std::make_unique<Vantorel::UDP::PingHandler>(500, 3);
        // No pause in the middle of a reply: it would stall every session of this loop, and a
        // reply (at most maxMessageBytes) fits a client's socket buffer.
        auto messages = std::make_unique<Vantorel::UDP::MessageHandler>(
            200, 100, std::max(8000, server.config.maxMessageBytes),
            [this](const Vantorel::UDP::ReliablePacket& p) { Send(p.data.data(), p.dataLength); },
            [this](const uint8_t* p, int32_t n) { SendAck(p, n); }, 100, 6,
            [this] { OnRetransmissionTimeout(); }, ping.get(), &worker.outbound);
        messages->SetInboundLimits(200, UdpBufferedBytes, server.config.maxMessageBytes);
        _net = std::make_unique<Vantorel::UDP::NetManager>(
            std::move(ping), std::move(messages), [this](const uint8_t* p, int32_t n) { Send(p, n); },
            Vantorel::UDP::NetManager::PossibleMtu[0], static_cast<int32_t>(Vantorel::UDP::LogType::None));
        _packets.OnKeepAlive.Add([this](void*, std::optional<int32_t> pingId) {
            if (pingId) {
                uint8_t pong[Vantorel::UDP::PingHandler::PongPacketSize];
                const int32_t n = Vantorel::UDP::PingHandler::CreatePongPacket(*pingId, pong);
                Send(pong, n);
            }
        });
    }

    ~UdpSession() override {
        // The message handler's timer calls into this session until the handler is gone.
        _net.reset();
    }

    void Start() {
        _lastReceive = Clock::now();
        _lastSendNs = _lastReceive.time_since_epoch().count();
        asio::dispatch(_executor, [self = shared_from_this()] { self->ArmTimer(); });
    }

    // A datagram from this session's endpoint, on the session's loop (where its socket's
    // datagrams are received), still in the receive buffer.
    void Deliver(const uint8_t* data, size_t length) {
        if (_closed) {
            return;
        }
        _lastReceive = Clock::now();
        // What answers this datagram (its acknowledgement, a reply) leaves together.
        t_collecting = this;
        _packets.HandleIncommingData(data, 0, static_cast<int32_t>(length), *_net, this, *this,
                                     CommandInfo());
        t_collecting = nullptr;
        SendCollected();
        if (_session.disconnected) {
            CloseWhenDone();
        }
    }

    // Runs on any thread; commands already received are still handled (and stored) first.
    void Close() {
        asio::post(_executor, [self = shared_from_this()] { self->CloseWhenDone(); });
    }

    // Its endpoint now belongs to a new connection: from here on nothing more is sent to it (a
    // resent reply would reach the new client as its own, another player's record or secure id
    // among them), while what the session received is still handled and stored. Any thread.
    void Supersede() {
        _silenced = true;
        Close();
    }

    asio::io_context::executor_type Executor() const { return _executor; }
    bool Closed() const { return _closed; }

    void Reply(CommandValue command, std::span<const ObjectRef> objects) override {
        if (_closed) {
            return;
        }
        if (_net->MessageHandler->OutboundMessageCount() >= MaxUnacknowledgedReplies) {
            ServerLog::Warning(_session.remote + ": closing, client does not acknowledge its replies");
            CloseNow();
            return;
        }
        if (!Vantorel::UDP::CommandObjectWriteHandler::NetSerialize(_writer, command, objects)) {
            ServerLog::Error(_session.remote + ": could not build reply " + std::to_string(command.Value));
            return;
        }
        // The reply's fragments leave together, in as few system calls as the kernel allows
        // (with the acknowledgement of the command, when it answers one just received).
        const bool outer = t_collecting != this;
        t_collecting = this;
        _net->MessageHandler->SendMessage(_writer.DataContainer().data(), 0, _writer.Position());
        if (outer) {
            t_collecting = nullptr;
            SendCollected();
        }
    }

private:
    void Send(const uint8_t* data, int32_t length) {
        if (_closed || _silenced || length <= 0) {
            return;
        }
        _lastSendNs = Clock::now().time_since_epoch().count();
        const auto n = static_cast<size_t>(length);
        if (t_collecting == this) {
            // A run is datagrams of one size, the last of them possibly shorter.
            if (!_collected.empty() && (RunEnded() || n > _segment)) {
                SendCollected();
            }
            if (_collected.empty()) {
                _segment = n;
            }
            _collected.insert(_collected.end(), data, data + n);
            return;
        }
        _worker.SendUdp(_server.answerFromDestination, _endpoint, _local, data, n);
    }

    // Acknowledgements wait for the rest: the first can close a run as its shorter last datagram.
    void SendAck(const uint8_t* data, int32_t length) {
        if (t_collecting == this && length > 0 &&
            (_acks.empty() || static_cast<size_t>(length) == _ackSize)) {
            _lastSendNs = Clock::now().time_since_epoch().count();
            _ackSize = static_cast<size_t>(length);
            _acks.insert(_acks.end(), data, data + length);
            return;
        }
        Send(data, length);
    }

    // A shorter datagram closed the run: no other may follow it.
    bool RunEnded() const { return _collected.size() % _segment != 0; }

    void SendCollected() {
        if (_silenced) {
            _collected.clear();
            _acks.clear();
            return;
        }
        size_t ackBytes = _acks.size();
        const uint8_t* acks = _acks.data();
        if (ackBytes > 0 && !_collected.empty() && !RunEnded() && _ackSize <= _segment) {
            _collected.insert(_collected.end(), acks, acks + _ackSize);
            acks += _ackSize;
            ackBytes -= _ackSize;
        }
        const bool fromDestination = _server.answerFromDestination;
        if (_collected.size() > _segment) {
            _worker.SendUdpRun(fromDestination, _endpoint, _local, _collected.data(), _collected.size(),
                               _segment);
        } else if (!_collected.empty()) {
            _worker.SendUdp(fromDestination, _endpoint, _local, _collected.data(), _collected.size());
        }
        if (ackBytes > _ackSize) {
            _worker.SendUdpRun(fromDestination, _endpoint, _local, acks, ackBytes, _ackSize);
        } else if (ackBytes > 0) {
            _worker.SendUdp(fromDestination, _endpoint, _local, acks, ackBytes);
        }
        _collected.clear();
        _acks.clear();
    }

    void OnRetransmissionTimeout() {
        // Timer thread: leave the session's own work to its loop.
        asio::post(_executor, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                ServerLog::Info(self->_session.remote + ": dropped, replies not acknowledged");
                self->CloseNow();
            }
        });
    }

    Clock::time_point LastSend() const { return Clock::time_point{Clock::duration(_lastSendNs.load())}; }
    void SendKeepAlive() {
        uint8_t ping[Vantorel::UDP::PingHandler::PingPacketSize];
        const int32_t n = _net->PingHandler->CreatePingPacket(ping);
        Send(ping, n);
    }

    void CloseNow() {
        if (_closed) {
            return;
        }
        _closed = true;
        _timer.cancel();
        _net->MessageHandler->ClearMessages();
        LeaveTable();
        _server.RemoveUdp(_worker, _endpoint, this);
    }

    GameServer::Impl::Worker& _worker;
    udp::endpoint _endpoint;
    asio::ip::address _local;  // the server address the client sends to; every answer comes from it
    asio::io_context::executor_type _executor;
    Vantorel::UDP::PacketHandler _packets;
    CommandObjectWriter _writer{std::nullopt, 1024};
    // The session whose reply this thread is sending: its fragments are collected, not sent one
    // by one. Retransmissions (the timer's thread) and acknowledgements go out at once.
    static inline thread_local UdpSession* t_collecting = nullptr;
    std::vector<uint8_t> _collected;
    std::vector<uint8_t> _acks;  // acknowledgements collected meanwhile, each _ackSize bytes
    size_t _ackSize = 0;
    size_t _segment = 0;
    std::atomic<int64_t> _lastSendNs{0};
    std::atomic<bool> _closed{false};
    std::atomic<bool> _silenced{false};
    // Last, so it is destroyed first.
    std::unique_ptr<Vantorel::UDP::NetManager> _net;
};

void GameServer::Impl::RemoveUdp(Worker& worker, const udp::endpoint& endpoint, const UdpSession* expected) {
    std::shared_ptr<UdpSession> removed;  // released outside the lock
    std::lock_guard lock(worker.sessionsLock);
    auto it = worker.udpSessions.find(endpoint);
    if (it != worker.udpSessions.end() && it->second.get() == expected) {
        removed = std::move(it->second);
        worker.udpSessions.erase(it);
    }
}

void GameServer::Impl::ReceiveUdp(Worker& worker) {
    worker.udpSocket->async_wait(udp::socket::wait_read, [this, &worker](std::error_code ec) {
        if (!ec && !stopping) {
            DrainUdp(worker);
        }
    });
}

// Takes what the socket holds, a slice at a time; between slices the loop's connections get
// their turn. Only an empty socket waits for the next datagram (readiness is reported once per
// arrival, so a datagram left behind would wait for the next one).
void GameServer::Impl::DrainUdp(Worker& worker) {
    for (int taken = 0; taken < DatagramsPerTurn;) {
        if (stopping) {
            return;
        }
        std::error_code ec;
        const size_t n =
            ReceiveWithDestination(*worker.udpSocket, worker.received.data(), worker.received.size(), ec);
        if (ec == std::errc::resource_unavailable_try_again || ec == std::errc::operation_would_block) {
            ReceiveUdp(worker);
            return;
        }
        if (ec == std::errc::bad_file_descriptor) {
            return;  // closed
        }
        if (ec) {
            ++taken;
            continue;  // e.g. an ICMP error of an earlier send; the socket is still good
        }
        for (size_t i = 0; i < n; ++i) {
            try {
                OnDatagram(worker, worker.received[i]);
            } catch (const std::exception& e) {
                ServerLog::Error(std::string("udp datagram: ") + e.what());
            }
        }
        taken += static_cast<int>(n);
        if (n < worker.received.size()) {
            // The socket was empty a moment ago: wait for the next datagram (waiting looks at
            // the socket again, so one that came meanwhile is not missed).
            ReceiveUdp(worker);
            return;
        }
    }
    asio::post(worker.io, [this, &worker] { DrainUdp(worker); });
}

namespace {

// The datagrams a client sends first after its handshake (a command, or a keep-alive ping): the
// ones that make its session. Acknowledgements and pongs answer the server, which has sent
// nothing yet.
bool OpensSession(const uint8_t* data, size_t length) {
    using Type = Vantorel::UDP::PacketType;
    const auto type = static_cast<Type>(data[0]);
    return (type == Type::Ping && length == Vantorel::UDP::PingHandler::PingPacketSize) ||
           (type == Type::UnreliablePacket && length >= 2) || (type == Type::ReliableOrdered && length > 1);
}

}  // namespace

void GameServer::Impl::OnDatagram(Worker& worker, const ReceivedDatagram& datagram) {
    const uint8_t* data = datagram.data.data();
    const size_t length = datagram.length;
    const udp::endpoint& sender = datagram.sender;
    const HandshakeAnswer answer =
        AnswerHandshake(std::span<const uint8_t>(data, length), sender, connectionKey, port);
    if (answer.refusal == HandshakeRefusal::BadSender) {
        Refused(counters.udpHandshakesRefused, "refused UDP handshakes: no answer can go to their sender");
        return;
    }
    const auto now = Clock::now();
    std::shared_ptr<UdpSession> session;
    if (answer.Answered()) {
        if (!limiter.Allow(sender.address())) {
            ++counters.udpHandshakesRateLimited;
            Refused(counters.udpHandshakesRefused,
                    "refused UDP handshakes: more than handshakesPerSecond from one address");
            return;
        }
        // Only the answer is sent and the endpoint remembered; its session is made when it
        // speaks again. A client starts every connection with a new handshake: one from an
        // endpoint that has a session means the port now belongs to a new connection (the old
        // one's message numbering would make the new one's first messages look like repeats).
        PendingHandshakes::Added added;
        {
            std::lock_guard lock(worker.sessionsLock);
            if (auto it = worker.udpSessions.find(sender); it != worker.udpSessions.end()) {
                session = std::move(it->second);
                worker.udpSessions.erase(it);
            }
            added = worker.pending->Add(sender, datagram.local, now);
        }
        if (session) {
            session->Supersede();
        }
        counters.udpPendingPushedOut += static_cast<int64_t>(added.pushedOut);
        counters.udpPendingExpired += static_cast<int64_t>(added.expired);
        ++counters.udpHandshakes;
        const auto reply = answer.Bytes();
        worker.SendUdp(answerFromDestination, sender, datagram.local, reply.data(), reply.size());
        return;
    }
    if (length == 0 || datagram.truncated) {
        ++counters.udpIgnoredDatagrams;
        return;
    }
    std::optional<asio::ip::address> local;
    {
        std::lock_guard lock(worker.sessionsLock);
        if (auto it = worker.udpSessions.find(sender); it != worker.udpSessions.end()) {
            session = it->second;
        } else if (OpensSession(data, length)) {
            local = worker.pending->Take(sender, now);
            if (!local) {
                counters.udpPendingExpired += static_cast<int64_t>(worker.pending->Expire(now));
            }
        }
    }
    if (!session && local) {
        session = std::make_shared<UdpSession>(*this, worker, sender, *local);
        const auto place = admission->Admit(sender.address(), session, now);
        if (!place.Admitted()) {
            Refused(place.verdict, false);
            return;
        }
        session->Admitted(place.id);
        {
            std::lock_guard lock(worker.sessionsLock);
            worker.udpSessions[sender] = session;
        }
        ++counters.udpSessionsOpened;
        session->Start();
    }
    if (!session) {
        ++counters.udpIgnoredDatagrams;
        return;
    }
    session->Deliver(data, length);
}

void GameServer::Impl::Refused(AdmissionTable::Verdict verdict, bool tcp) {
    const bool address = verdict == AdmissionTable::Verdict::RefusedAddressFull;
    if (tcp) {
        if (address) {
            ++counters.tcpRefusedAddressFull;
        }
        Refused(counters.tcpRefused, address
                                         ? "refused TCP clients: their address has maxConnectionsPerAddress"
                                         : "refused TCP clients: maxConnections reached");
    } else {
        if (address) {
            ++counters.udpRefusedAddressFull;
        }
        Refused(counters.udpSessionsRefused,
                address ? "refused UDP clients: their address has maxConnectionsPerAddress"
                        : "refused UDP clients: maxConnections reached");
    }
}

// One summary line per kind of refusal and interval.
void GameServer::Impl::SummarizeLater() {
    summaryTimer->expires_after(LogSummaryInterval);
    summaryTimer->async_wait([this](std::error_code ec) {
        if (ec || stopping) {
            return;
        }
        refusals.Flush(std::chrono::duration<double>(LogSummaryInterval).count());
        SummarizeLater();
    });
}

// ---- GameServer --------------------------------------------------------------------------------

GameServer::GameServer(const ServerConfig& config, PlayerStore& store, const ServerKeys& keys)
    : _impl(std::make_unique<Impl>(config, store, keys)) {}

GameServer::~GameServer() {
    Stop();
}

void GameServer::Start() {
    auto& s = *_impl;
    s.connectionKey = s.config.connectionKey.empty()
                          ? Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey()
                          : s.config.connectionKey;
    const auto address = asio::ip::make_address(s.config.host);
    const int32_t threads = s.config.threads > 0 ? s.config.threads : UsableCores();
    for (int32_t i = 0; i < threads; ++i) {
        s.workers.push_back(std::make_unique<Impl::Worker>());
    }
    // Every TCP client holds a file: the connection limit must fit the open-file limit.
    const auto files = RaiseOpenFileLimit();
    size_t connections = static_cast<size_t>(s.config.maxConnections);
    if (files.raisedFrom != files.limit) {
        ServerLog::Info("open-file limit raised from " + std::to_string(files.raisedFrom) + " to " +
                        std::to_string(files.limit));
    }
    if (files.connections < connections) {
        connections = std::max<size_t>(1, files.connections);
        ServerLog::Warning("open-file limit " + std::to_string(files.limit) + " (" +
                           std::to_string(files.inUse) + " open) allows " + std::to_string(connections) +
                           " connections: maxConnections lowered from " +
                           std::to_string(s.config.maxConnections) + " to " + std::to_string(connections) +
                           "; raise the limit (ulimit -n) for more");
    }
    s.Prepare(connections);
    // TCP and UDP share the port number; with port 0 the system picks one free for both.
    for (int attempt = 0;; ++attempt) {
        try {
            s.acceptor = std::make_unique<tcp::acceptor>(s.acceptIo);
            const tcp::endpoint endpoint(address, static_cast<uint16_t>(s.config.port));
            s.acceptor->open(endpoint.protocol());
            s.acceptor->set_option(tcp::acceptor::reuse_address(true));
            s.acceptor->set_option(tcp::no_delay(true));  // accepted connections take it over (Linux)
            s.acceptor->bind(endpoint);
            s.acceptor->listen(asio::socket_base::max_listen_connections);
            s.acceptor->non_blocking(true);
            s.port = s.acceptor->local_endpoint().port();
            const udp::endpoint udpEndpoint(address, s.port);
            bool sharing = true;
            for (auto& w : s.workers) {
                w->udpSocket = std::make_unique<udp::socket>(w->io);
                w->udpSocket->open(udpEndpoint.protocol());
                w->segmented = CanSendSegmented(*w->udpSocket);
                // The port's sockets must all belong to this server: the system takes a
                // socket into the group only from the same user, and binds it after the first.
                std::error_code shareError;
                w->udpSocket->set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true),
                                         shareError);
                if (shareError) {
                    if (&w != &s.workers.front()) {
                        w->udpSocket.reset();
                        sharing = false;
                        break;
                    }
                    sharing = false;
                }
                w->udpSocket->bind(udpEndpoint);
                w->udpSocket->set_option(asio::socket_base::receive_buffer_size(8 << 20));
                w->udpSocket->set_option(asio::socket_base::send_buffer_size(8 << 20));
                if (address.is_unspecified()) {
                    std::error_code ec;
                    EnableDestinationInfo(*w->udpSocket, ec);
                    s.answerFromDestination = !ec;
                    if (ec) {
                        ServerLog::Warning("cannot learn datagram destinations (" + ec.message() +
                                           "); on a host with several addresses, set --host");
                    }
                }
                if (!sharing) {
                    break;  // one socket for all
                }
            }
            if (!sharing) {
                ServerLog::Warning("UDP port sharing unavailable; one loop receives all datagrams");
            }
            break;
        } catch (const std::system_error&) {
            s.acceptor.reset();
            for (auto& w : s.workers) {
                w->udpSocket.reset();
            }
            if (s.config.port != 0 || attempt >= 20) {
                s.workers.clear();  // not started: Stop has nothing to do
                throw;
            }
        }
    }
    for (auto& worker : s.workers) {
        worker->work.emplace(asio::make_work_guard(worker->io));
    }
    s.acceptWork.emplace(asio::make_work_guard(s.acceptIo));
    s.summaryTimer = std::make_unique<asio::steady_timer>(s.acceptIo);
    s.acceptRetry = std::make_unique<asio::steady_timer>(s.acceptIo);
    s.SummarizeLater();
    s.Accept();
    s.acceptThread = std::thread([&s] {
        for (;;) {
            try {
                s.acceptIo.run();
                return;
            } catch (const std::exception& e) {
                ServerLog::Error(std::string("acceptor: ") + e.what());
            }
        }
    });
    for (auto& w : s.workers) {
        if (w->udpSocket) {
            s.ReceiveUdp(*w);
        }
    }
    for (auto& w : s.workers) {
        w->thread = std::thread([&io = w->io] {
            for (;;) {
                try {
                    io.run();
                    return;
                } catch (const std::exception& e) {
                    ServerLog::Error(std::string("worker: ") + e.what());
                }
            }
        });
    }
    ServerLog::Info("listening on " + s.config.host + " port " + std::to_string(s.port) + " (TCP and UDP), " +
                    std::to_string(threads) + " threads, up to " + std::to_string(connections) +
                    " connections");
}

void GameServer::Stop() {
    auto& s = *_impl;
    if (s.workers.empty() || s.stopping.exchange(true)) {
        return;
    }
    // No new connections or datagrams.
    asio::post(s.acceptIo, [&s] {
        std::error_code ignored;
        if (s.acceptor) s.acceptor->close(ignored);
        if (s.summaryTimer) s.summaryTimer->cancel();
        if (s.acceptRetry) s.acceptRetry->cancel();
    });
    s.acceptWork.reset();
    if (s.acceptThread.joinable()) s.acceptThread.join();
    // No more datagrams are taken (the stop flag ends every receive loop; a waiting one is
    // woken by the cancel).
    for (auto& w : s.workers) {
        asio::post(w->io, [&w] {
            std::error_code ignored;
            if (w->udpSocket) w->udpSocket->cancel(ignored);
        });
    }
    // Each close runs on its session's loop after the commands already received, so once
    // every session is gone, everything accepted has been handled and stored.
    std::vector<std::shared_ptr<TcpSession>> tcp;
    std::vector<std::shared_ptr<UdpSession>> udp;
    {
        std::lock_guard lock(s.sessionsLock);
        tcp.assign(s.tcpSessions.begin(), s.tcpSessions.end());
    }
    for (auto& w : s.workers) {
        std::lock_guard lock(w->sessionsLock);
        for (auto& [endpoint, session] : w->udpSessions) {
            udp.push_back(session);
        }
    }
    for (auto& session : tcp) session->Close();
    for (auto& session : udp) session->Close();
    tcp.clear();
    udp.clear();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (s.SessionCount() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever is still being stored is stored (its answer may no longer reach anybody).
    while (s.awaiting.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& w : s.workers) {
        w->work.reset();
        w->io.stop();
    }
    for (auto& w : s.workers) {
        if (w->thread.joinable()) w->thread.join();
    }
    {
        std::lock_guard lock(s.sessionsLock);
        s.tcpSessions.clear();
    }
    for (auto& w : s.workers) {
        {
            std::lock_guard lock(w->sessionsLock);
            w->udpSessions.clear();
        }
        std::unique_lock lock(w->udpLock);
        std::error_code ignored;
        if (w->udpSocket) w->udpSocket->close(ignored);
    }
    s.acceptor.reset();
    // Destroys the handlers that never ran, and with them the last sessions, while the
    // socket lock their message handlers may still reach is alive.
    s.workers.clear();
    ServerLog::Info("stopped");
}

void GameServer::StartDetached(DatagramSink sent) {
    auto& s = *_impl;
    s.connectionKey = s.config.connectionKey.empty()
                          ? Vantorel::Wispmarsh::Common::Constants::GameConstants::ConnectionKey()
                          : s.config.connectionKey;
    auto& w = *s.workers.emplace_back(std::make_unique<Impl::Worker>());
    s.Prepare(static_cast<size_t>(s.config.maxConnections));
    w.detachedSink = std::move(sent);
    w.work.emplace(asio::make_work_guard(w.io));
    w.thread = std::thread([&io = w.io] { io.run(); });
}

void GameServer::Deliver(uint16_t senderPort, std::span<const uint8_t> datagram) {
    auto& s = *_impl;
    auto received = std::make_shared<ReceivedDatagram>();
    received->length = std::min(datagram.size(), ReceivedDatagram::Capacity);
    received->truncated = datagram.size() > ReceivedDatagram::Capacity;
    std::copy_n(datagram.begin(), received->length, received->data.begin());
    received->sender = udp::endpoint(asio::ip::address_v4::loopback(), senderPort);
    std::promise<void> taken;
    asio::post(s.workers.front()->io, [&s, &taken, received] {
        try {
            s.OnDatagram(*s.workers.front(), *received);
        } catch (const std::exception& e) {
            ServerLog::Error(std::string("udp datagram: ") + e.what());
        }
        taken.set_value();
    });
    taken.get_future().wait();
}

uint16_t GameServer::Port() const {
    return _impl->port;
}
GameLogic& GameServer::Logic() {
    return _impl->logic;
}
TransportCounters& GameServer::Transport() {
    return _impl->counters;
}
size_t GameServer::TcpSessionCount() const {
    std::lock_guard lock(_impl->sessionsLock);
    return _impl->tcpSessions.size();
}
size_t GameServer::UdpSessionCount() const {
    return _impl->UdpSessionCount();
}
size_t GameServer::PendingHandshakeCount() const {
    return _impl->PendingCount();
}
size_t GameServer::MaxConnections() const {
    return _impl->maxConnections;
}
size_t GameServer::BufferedInputBytes() const {
    return _impl->inputBudget.Held();
}

}  // namespace Wispmarsh::Server
