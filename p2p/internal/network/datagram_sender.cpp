/*
 * Sends a run of equal-size datagrams to one address. It first tries a single GSO buffer tagged
 * with a UDP_SEGMENT control message, and otherwise uses one sendmmsg of per-datagram headers. If
 * the kernel refuses the coalesced form, _offload is cleared for good and every later run goes
 * straight to sendmmsg. Both paths retry on EINTR. When the send buffer is full they wait briefly
 * for room and retry. Other failures drop the datagrams rather than report them.
 */
#include "internal/network/datagram_sender.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ksv {
namespace {

// A full send buffer drains in microseconds; waiting longer means the path is gone.
constexpr int roomWaitMs = 100;

} // namespace

void DatagramSender::send(std::span<const std::uint8_t> datagrams, std::size_t segmentSize, const sockaddr *to,
                          socklen_t toLength)
{
    // Nothing to send; a zero segment size would also never advance the offset loop in sendEach.
    if (datagrams.empty() || segmentSize == 0)
        return;
    // A run no longer than one segment is a single datagram, so GSO gains nothing and it takes the
    // plain path.
    if (datagrams.size() > segmentSize && _offload && sendCoalesced(datagrams, segmentSize, to, toLength))
        return;
    sendEach(datagrams, segmentSize, to, toLength);
}

bool DatagramSender::sendCoalesced(std::span<const std::uint8_t> datagrams, std::size_t segmentSize,
                                   const sockaddr *to, socklen_t toLength)
{
    iovec data{const_cast<std::uint8_t *>(datagrams.data()), datagrams.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr *>(to);
    message.msg_namelen = toLength;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *segment = CMSG_FIRSTHDR(&message);
    segment->cmsg_level = SOL_UDP;
    segment->cmsg_type = UDP_SEGMENT;
    segment->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    // The kernel reads the segment size from this control message as a 16-bit value.
    const auto size = static_cast<std::uint16_t>(segmentSize);
    std::memcpy(CMSG_DATA(segment), &size, sizeof size);
    for (;;) {
        if (::sendmsg(_fd, &message, 0) >= 0)
            return true;
        // A full buffer is retried only if awaitRoom saw the socket become writable within
        // roomWaitMs; after that wait it falls through and the run counts as dropped.
        if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && awaitRoom()))
            continue;
        // These errors mean the route or kernel rejects GSO itself; returning false makes send
        // resend the same run through sendEach.
        if (errno == EIO || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOPROTOOPT) {
            _offload = false; // no GSO on this route or kernel
            return false;
        }
        return true; // dropped; QUIC repairs a loss
    }
}

void DatagramSender::sendEach(std::span<const std::uint8_t> datagrams, std::size_t segmentSize, const sockaddr *to,
                              socklen_t toLength)
{
    iovec slots[maxRun];
    mmsghdr messages[maxRun];
    std::size_t count = 0;
    // One header per segment, the last possibly shorter; e.g. 3000 bytes at segment 1200 give
    // 1200, 1200 and 600. count stops at maxRun.
    for (std::size_t offset = 0; offset < datagrams.size() && count < maxRun; offset += segmentSize, ++count) {
        slots[count] = {const_cast<std::uint8_t *>(datagrams.data()) + offset,
                        std::min(segmentSize, datagrams.size() - offset)};
        messages[count] = {};
        messages[count].msg_hdr.msg_name = const_cast<sockaddr *>(to);
        messages[count].msg_hdr.msg_namelen = toLength;
        messages[count].msg_hdr.msg_iov = &slots[count];
        messages[count].msg_hdr.msg_iovlen = 1;
    }
    std::size_t sent = 0;
    while (sent < count) {
        // sendmmsg may take only a prefix of the headers; sent moves past what it took and the
        // loop resubmits the rest.
        const int done = ::sendmmsg(_fd, messages + sent, static_cast<unsigned>(count - sent), 0);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
            continue;
        }
        if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && awaitRoom()))
            continue;
        // On failure the first unsent datagram is skipped, so every pass makes progress and the
        // loop ends after at most count failures.
        ++sent; // this one is dropped (an ICMP error of an earlier send, or no route)
    }
}

bool DatagramSender::awaitRoom() const
{
    // Only a positive poll result means the socket reported an event within roomWaitMs; a timeout
    // (0) or a poll failure (-1) both count as no room.
    pollfd poller{_fd, POLLOUT, 0};
    return ::poll(&poller, 1, roomWaitMs) > 0;
}

} // namespace ksv
