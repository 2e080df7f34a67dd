/*
 * Reads up to one batch of UDP datagrams per system call into fixed per-slot member buffers. Any
 * datagram the kernel coalesced with GRO is split back into its segments before each piece goes to
 * the callback. The constructor turns GRO on once. Each receive rebuilds the headers to point into
 * the same member buffers, so the spans given to the callback hold only until the next receive.
 */
#include "internal/network/datagram_receiver.h"

#include <netinet/in.h>
#include <netinet/udp.h>

#include <cerrno>
#include <cstring>

namespace ksv {
namespace {

// Control space per message for exactly one int, the GRO segment size the kernel may attach.
constexpr std::size_t receiverControlSize = CMSG_SPACE(sizeof(int));

// The segment size of a coalesced datagram, or 0 for a single one.
std::size_t groSegmentSize(const msghdr &message)
{
    // Walks the control messages the kernel filled in for this datagram; when there are none,
    // CMSG_FIRSTHDR yields null and the result is 0.
    for (cmsghdr *control = CMSG_FIRSTHDR(&message); control; control = CMSG_NXTHDR(const_cast<msghdr *>(&message), control)) {
        if (control->cmsg_level == SOL_UDP && control->cmsg_type == UDP_GRO) {
            int size = 0;
            // Copied with memcpy rather than read in place, because the control data need not be
            // aligned for an int.
            std::memcpy(&size, CMSG_DATA(control), sizeof size);
            return size > 0 ? static_cast<std::size_t>(size) : 0;
        }
    }
    return 0;
}

} // namespace

DatagramReceiver::DatagramReceiver(int fd)
    : _fd(fd), _buffers(batch * slotSize), _senders(batch), _controls(batch * receiverControlSize)
{
    const int on = 1;
    ::setsockopt(_fd, SOL_UDP, UDP_GRO, &on, sizeof on); // an older kernel simply delivers datagrams one by one
}

std::size_t DatagramReceiver::receive(const OnDatagram &onDatagram)
{
    iovec slots[batch];
    mmsghdr messages[batch];
    for (std::size_t i = 0; i < batch; ++i) {
        slots[i] = {_buffers.data() + i * slotSize, slotSize};
        // Starts each header from zero so no field holds stack garbage, then points it at slot i's
        // buffer, sender address and control space.
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &_senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
        messages[i].msg_hdr.msg_iov = &slots[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = _controls.data() + i * receiverControlSize;
        messages[i].msg_hdr.msg_controllen = receiverControlSize;
    }
    int count = 0;
    do {
        count = ::recvmmsg(_fd, messages, batch, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : 1;
    for (int i = 0; i < count; ++i) {
        const msghdr &message = messages[i].msg_hdr;
        const std::span<const std::uint8_t> whole(_buffers.data() + static_cast<std::size_t>(i) * slotSize,
                                                  messages[i].msg_len);
        // A zero segment size means the slot holds one plain datagram; a nonzero one means it
        // holds several of that size back to back.
        const std::size_t segment = groSegmentSize(message);
        const auto *from = reinterpret_cast<const sockaddr *>(&_senders[static_cast<std::size_t>(i)]);
        if (segment == 0) {
            onDatagram(whole, from, message.msg_namelen);
            continue;
        }
        // Cuts the slot into segment-sized pieces with a shorter tail; e.g. msg_len 4000 with
        // segment 1200 gives 1200, 1200, 1200 and 400, all from the same sender.
        for (std::size_t offset = 0; offset < whole.size(); offset += segment)
            onDatagram(whole.subspan(offset, std::min(segment, whole.size() - offset)), from, message.msg_namelen);
    }
    return static_cast<std::size_t>(count);
}

} // namespace ksv
