#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zolt {

// The datagrams the system dropped for one UDP socket because its receive queue was full:
// the "drops" column of /proc/net/udp (IPv4 sockets of the reading thread's network
// namespace). The socket is found by its inode, or, with inode 0, by its local port.
// Nothing when no line matches or the text is not in that form.
std::optional<uint64_t> UdpDropsFromText(const std::string& text, unsigned long inode,
                                         unsigned short localPort);
// The same read from the system now.
std::optional<uint64_t> ReadUdpDrops(unsigned long inode, unsigned short localPort);

}  // namespace zolt
