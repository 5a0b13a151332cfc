/*
 * Wraps the Linux socket calls that carry a datagram's local address as control data beside its
 * bytes. EnableDestinationInfo has to succeed on a socket before ReceiveWithDestination can count
 * on finding an address there. That address can then be handed to SendFrom or SendSegmented, which
 * both build their message in SendOnce. Nothing is remembered between calls except in the socket
 * and the caller's slots, and failed system calls are reported from errno.
 */
#include "server/DatagramAddressing.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cerrno>
#include <cstring>

namespace Wispmarsh::Server {

void EnableDestinationInfo(asio::ip::udp::socket& socket, std::error_code& error) {
    const int on = 1;
    // When local_endpoint fails it returns a default endpoint, so v6 means nothing until error has
    // been checked.
    const bool v6 = socket.local_endpoint(error).protocol() == asio::ip::udp::v6();
    if (error) {
        return;
    }
    const int rc = v6 ? ::setsockopt(socket.native_handle(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on)
                      : ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    error = rc == 0 ? std::error_code() : std::error_code(errno, std::system_category());
}

size_t ReceiveWithDestination(asio::ip::udp::socket& socket, ReceivedDatagram* slots, size_t count,
                              std::error_code& error) {
    constexpr size_t MaxBatch = 64;
    // Room for both kinds of address report, in case one datagram brings the two together.
    constexpr size_t ControlBytes = CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(in_pktinfo));
    count = std::min(count, MaxBatch);
    std::array<mmsghdr, MaxBatch> messages{};
    std::array<iovec, MaxBatch> io{};
    alignas(cmsghdr) char control[MaxBatch][ControlBytes];
    for (size_t i = 0; i < count; ++i) {
        io[i] = {slots[i].data.data(), slots[i].data.size()};
        msghdr& m = messages[i].msg_hdr;
        m.msg_name = slots[i].sender.data();
        m.msg_namelen = static_cast<socklen_t>(slots[i].sender.capacity());
        m.msg_iov = &io[i];
        m.msg_iovlen = 1;
        m.msg_control = control[i];
        m.msg_controllen = ControlBytes;
    }
    // MSG_DONTWAIT takes whatever is queued and returns at once; an empty queue gives -1 with
    // EAGAIN, which the caller sees as would_block.
    const int n = ::recvmmsg(socket.native_handle(), messages.data(), static_cast<unsigned>(count),
                             MSG_DONTWAIT, nullptr);
    if (n < 0) {
        error = std::error_code(errno, std::system_category());
        return 0;
    }
    error.clear();
    for (int i = 0; i < n; ++i) {
        msghdr& m = messages[static_cast<size_t>(i)].msg_hdr;
        ReceivedDatagram& slot = slots[i];
        slot.length = std::min<size_t>(messages[static_cast<size_t>(i)].msg_len, slot.data.size());
        slot.truncated = (m.msg_flags & MSG_TRUNC) != 0;
        // The kernel has replaced the capacity in msg_namelen by the real address length, 16 bytes
        // for IPv4 or 28 for IPv6, and the endpoint takes its size from that.
        slot.sender.resize(m.msg_namelen);
        // Slots are reused, so the address of an earlier datagram must not survive when this one
        // brings no report.
        slot.local = asio::ip::address();
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                // Copied out, because control data need not be aligned for the structure.
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                slot.local = asio::ip::address_v4(ntohl(info.ipi_addr.s_addr));
            } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                asio::ip::address_v6::bytes_type bytes;
                std::memcpy(bytes.data(), &info.ipi6_addr, bytes.size());
                slot.local = asio::ip::address_v6(bytes);
            }
        }
    }
    return static_cast<size_t>(n);
}

namespace {

// Adds the source address option to control; returns the bytes it takes.
size_t AddSource(char* control, const asio::ip::address& local) {
    cmsghdr* c = reinterpret_cast<cmsghdr*>(control);
    if (local.is_v4()) {
        in_pktinfo info{};
        // For sending, ipi_spec_dst sets the source, while receiving reads ipi_addr. The interface
        // index stays 0, which leaves the choice of interface to routing.
        info.ipi_spec_dst.s_addr = htonl(local.to_v4().to_uint());
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        return CMSG_SPACE(sizeof info);
    }
    in6_pktinfo info{};
    const auto bytes = local.to_v6().to_bytes();
    std::memcpy(&info.ipi6_addr, bytes.data(), bytes.size());
    c->cmsg_level = IPPROTO_IPV6;
    c->cmsg_type = IPV6_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return CMSG_SPACE(sizeof info);
}

constexpr size_t MaxSegmentsPerSend = 64;  // what every kernel with segmentation accepts

}  // namespace

namespace {

// One send: from local unless it is unspecified; cut into datagrams of segment bytes when
// segment is not 0.
ssize_t SendOnce(asio::ip::udp::socket& socket, const uint8_t* data, size_t length,
                 const asio::ip::udp::endpoint& to, const asio::ip::address& local, size_t segment) {
    iovec io{const_cast<uint8_t*>(data), length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(to.data());
    message.msg_namelen = static_cast<socklen_t>(to.size());
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    size_t used = local.is_unspecified() ? 0 : AddSource(control, local);
    if (segment > 0) {
        // CMSG_SPACE includes padding, so this header starts aligned right behind the source
        // option, or at 0 without one. On 64-bit Linux an IPv6 source takes 40 bytes and the
        // segment size 24, which together fill control exactly.
        cmsghdr* c = reinterpret_cast<cmsghdr*>(control + used);
        const auto size = static_cast<uint16_t>(segment);
        c->cmsg_level = IPPROTO_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof size);
        std::memcpy(CMSG_DATA(c), &size, sizeof size);
        used += CMSG_SPACE(sizeof size);
    }
    message.msg_control = used > 0 ? control : nullptr;
    message.msg_controllen = used;
    return ::sendmsg(socket.native_handle(), &message, 0);
}

}  // namespace

void SendFrom(asio::ip::udp::socket& socket, const uint8_t* data, size_t length,
              const asio::ip::udp::endpoint& to, const asio::ip::address& local, std::error_code& error) {
    const ssize_t n = SendOnce(socket, data, length, to, local, 0);
    error = n < 0 ? std::error_code(errno, std::system_category()) : std::error_code();
}

bool CanSendSegmented(asio::ip::udp::socket& socket) {
    int segment = 0;
    socklen_t size = sizeof segment;
    // Only whether the kernel knows the option matters; the value read is ignored.
    return ::getsockopt(socket.native_handle(), IPPROTO_UDP, UDP_SEGMENT, &segment, &size) == 0;
}

bool SendSegmented(asio::ip::udp::socket& socket, const uint8_t* data, size_t length, size_t segment,
                   const asio::ip::udp::endpoint& to, const asio::ip::address& local,
                   std::error_code& error) {
    error.clear();
    for (size_t offset = 0; offset < length;) {
        // Needs a segment above 0, since offset advances by chunk. With length 64500 and segment
        // 1000, the first chunk is 64000 bytes, cut into 64 datagrams, and the last 500 bytes go
        // as a plain send, because a chunk no longer than one segment needs no cutting.
        const size_t chunk = std::min(length - offset, segment * MaxSegmentsPerSend);
        if (SendOnce(socket, data + offset, chunk, to, local, chunk > segment ? segment : 0) < 0) {
            const int code = errno;
            // Only the first chunk may ask for the fallback: after that, earlier chunks may be out
            // already, and a caller starting over would send them twice.
            if (offset == 0 && (code == EIO || code == EINVAL || code == EOPNOTSUPP || code == ENOPROTOOPT)) {
                return false;  // this route does not segment; nothing went out
            }
            // The loop goes on after a failure, and a later success does not clear error, so the
            // caller sees the last failure.
            error = std::error_code(code, std::system_category());
        }
        offset += chunk;
    }
    return true;
}

}  // namespace Wispmarsh::Server
