#pragma once

#include <chrono>
#include <string>

#include "crowdsocket.h"
#include "zolt/defs.h"
#include "zolt/socket.h"

// Announces the address from (local to the socket's namespace) to host as name, with an INIT
// to all as a newcomer sends it, and waits for the host's answer: its own INIT, unicast to
// from. True when the answer came within timeout; other datagrams received meanwhile are
// dropped.
bool AnnounceTo(CrowdSocket& socket, zolt::HostId from, const SockAddr& host,
                const std::string& name, std::chrono::milliseconds timeout);
