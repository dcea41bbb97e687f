#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "zolt/defs.h"

// One record of a classic pcap file of raw IPv4 packets, taken apart.
struct CapturedDatagram {
    zolt::HostId from = 0;
    uint16_t fromPort = 0;
    zolt::HostId to = 0;
    uint16_t toPort = 0;
    std::vector<unsigned char> payload;  // after the UDP header
};

// Reads back a capture that dravik-cli monitor --pcap wrote (little-endian, LINKTYPE_RAW);
// throws std::runtime_error when the file is not such a capture or a record is cut short.
inline std::vector<CapturedDatagram> ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    const auto little32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const auto big16 = [&](size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); };
    const auto big32 = [&](size_t at) { return uint32_t(big16(at)) << 16 | big16(at + 2); };
    if (b.size() < 24 || little32(0) != 0xa1b2c3d4 || little32(20) != 101) {
        throw std::runtime_error(path + " is not a pcap file of raw IPv4 packets");
    }
    std::vector<CapturedDatagram> records;
    for (size_t at = 24; at < b.size();) {
        if (at + 16 + 28 > b.size()) throw std::runtime_error("record header cut short");
        const size_t length = little32(at + 8);
        const size_t ip = at + 16;
        if (ip + length > b.size() || length < 28) throw std::runtime_error("record cut short");
        CapturedDatagram record;
        record.from = big32(ip + 12);
        record.to = big32(ip + 16);
        record.fromPort = big16(ip + 20);
        record.toPort = big16(ip + 22);
        record.payload.assign(b.begin() + ip + 28, b.begin() + ip + length);
        records.push_back(record);
        at = ip + length;
    }
    return records;
}
