#pragma once

#include <string>

// Datagrams the kernel dropped on the UDP socket bound to port inside network namespace ns
// (the "drops" column of /proc/net/udp); -1 when no such socket is there. Throws when the
// namespace cannot be entered.
long long SocketDrops(const std::string& ns, unsigned short port);
