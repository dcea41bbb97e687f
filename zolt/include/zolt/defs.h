#pragma once

#include <cstdint>
#include <string>

namespace zolt {

// A peer's IPv4 address in host byte order; 0 stands for all peers (broadcast).
typedef uint32_t HostId;

// The UDP port of every peer unless configured otherwise.
const uint16_t DefaultPort = 8989;
// Seconds between keep-alive broadcasts.
const int PingTime = 60;
// Seconds of silence after which a peer is dropped.
const int PingTimeout = 75;
const std::string Version = "0.0.1.0";

// Dotted-decimal text of a host; 0 (all peers) gives "255.255.255.255".
std::string HostIdToString(HostId host);

}  // namespace zolt

// The library's version text, valid for the program's life.
const char* zolt_version();
