#pragma once

#include <string>
#include <vector>

#include "zolt/status.h"

// Whole datagrams as a peer sends them, for simulated peers that send without an engine of
// their own. "To one" datagrams are framed for a single receiver (no FLAG_ALL).
using DatagramBytes = std::vector<unsigned char>;

// An announcement with name, to one host; with toAll it is framed as one to all peers, which
// a receiver answers with its own INIT and STATUS.
DatagramBytes InitDatagram(const std::string& name, bool toAll = false);
DatagramBytes StatusDatagram(const zolt::Status& status);
// A keep-alive, to all.
DatagramBytes PingDatagram();
DatagramBytes MessageDatagram(const std::string& body);
