// Reading rtnetlink messages: a message's fixed header and the attributes that follow it, every
// access within the message's own length.
#pragma once

#include <cstddef>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace netlink {

// The payload of `nlh` as a `Body`, or null when the message is too short to hold one.
template <typename Body> const Body* PayloadOf(const nlmsghdr& nlh) {
    if (nlh.nlmsg_len < NLMSG_LENGTH(sizeof(Body)))
        return nullptr;
    return static_cast<const Body*>(NLMSG_DATA(&nlh));
}

// Calls `visit(type, data, length)` for each attribute in the `length` bytes at `data`: the body
// of a nested attribute, or what follows a message's header.
template <typename Visit> void ForEachAttributeIn(const void* data, size_t length, Visit visit) {
    auto left = static_cast<unsigned int>(length);
    for (const auto* rta = static_cast<const rtattr*>(data); RTA_OK(rta, left); rta = RTA_NEXT(rta, left))
        visit(static_cast<unsigned short>(rta->rta_type & NLA_TYPE_MASK), RTA_DATA(rta), RTA_PAYLOAD(rta));
}

// Calls `visit(type, data, length)` for each attribute that follows a `Body` in the message.
template <typename Body, typename Visit> void ForEachAttribute(const nlmsghdr& nlh, Visit visit) {
    const size_t offset = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(Body));
    if (nlh.nlmsg_len <= offset)
        return;
    ForEachAttributeIn(reinterpret_cast<const char*>(&nlh) + offset, nlh.nlmsg_len - offset, visit);
}

} // namespace netlink
