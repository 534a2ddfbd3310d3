/*
 * Finds the user that owns a listening abstract unix socket by asking the kernel's sock_diag
 * netlink interface for a dump of listening unix sockets. Each dump message is parsed for its name
 * and uid attributes, and the name is compared with the requested one. No connection is made to
 * the socket. Any failure to open, send or receive simply yields what was found so far, possibly
 * nothing.
 */
#include "platform/orvu_ui/socket_owner.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace orvu_ui::socket_owner {

namespace {

// The name and owner of one socket in a dump; nullopt owner when the kernel left it out.
struct Listed {
    std::string_view name; // as the kernel gives it: a leading zero byte for an abstract one
    std::optional<unsigned> uid;
};

// `len` is the count of attribute bytes after the fixed unix_diag_msg. RTA_OK stops at a truncated
// attribute, and a uid attribute shorter than four bytes is ignored, so its owner stays unknown.
Listed parse(const unix_diag_msg *m, int len) {
    Listed l;
    for (auto *a = reinterpret_cast<const rtattr *>(m + 1); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == UNIX_DIAG_NAME) {
            l.name = std::string_view(static_cast<const char *>(RTA_DATA(a)), RTA_PAYLOAD(a));
        } else if (a->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
            std::uint32_t uid = 0;
            std::memcpy(&uid, RTA_DATA(a), sizeof uid);
            l.uid = uid;
        }
    }
    return l;
}

} // namespace

std::optional<unsigned> of_abstract_name(std::string_view name) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    // The kernel answers a dump at once; the bound only keeps a broken one from holding a start.
    const timeval bound{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    struct {
        nlmsghdr head;
        unix_diag_req req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.req.sdiag_family = AF_UNIX;
    // Unix diagnostics reuse the TCP state numbers, so this mask selects listening sockets only.
    ask.req.udiag_states = 1u << TCP_LISTEN;
    ask.req.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<unsigned> owner;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof ask)) {
        // The buffer is aligned so that it can be read as a sequence of nlmsghdr records; one recv
        // may hold many messages.
        alignas(nlmsghdr) char buf[16384];
        for (bool done = false; !done;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A timeout, error or closed socket ends the dump early, and any owner already found
            // is kept.
            if (n <= 0) break;
            int left = static_cast<int>(n);
            for (auto *h = reinterpret_cast<const nlmsghdr *>(buf); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                // An error message ends the dump just as DONE does, without setting an owner.
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                // The length check ensures that the attribute length passed to parse below is not
                // negative.
                if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                    continue;
                const auto *m = static_cast<const unix_diag_msg *>(NLMSG_DATA(h));
                const Listed l = parse(m, static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *m)));
                // The size check guarantees at least one byte before front() is read, so an
                // abstract name stored as "\0" + name matches exactly. A later match overwrites an
                // earlier one, and a match without a uid attribute resets the owner to none.
                if (l.name.size() == name.size() + 1 && l.name.front() == '\0' && l.name.substr(1) == name)
                    owner = l.uid;
            }
        }
    }
    ::close(fd);
    return owner;
}

} // namespace orvu_ui::socket_owner
