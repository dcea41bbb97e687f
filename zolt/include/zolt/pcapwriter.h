#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "zolt/defs.h"

namespace zolt {

// A capture file any pcap reader opens (classic pcap, LINKTYPE_RAW: each record an IPv4
// header and a UDP header made up around the datagram, with the real addresses and ports).
// Owns the file; closes it when destroyed.
class PcapWriter {
public:
    PcapWriter() = default;
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;
    // Creates (truncates) path and writes the file header; false with a message naming the
    // file and the system's reason in *error.
    bool Open(const std::string& path, std::string* error);
    // One datagram; false (and *error) when the write failed.
    bool Write(std::chrono::system_clock::time_point when, HostId from, uint16_t fromPort,
               HostId to, uint16_t toPort, const unsigned char* data, size_t size,
               std::string* error);
    // Flushes and closes; false (and *error) when that failed.
    bool Close(std::string* error);

    bool IsOpen() const { return m_file != nullptr; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool writeBytes(const unsigned char* bytes, size_t size, std::string* error);
    std::string failure(const char* what, int errorNumber) const;

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::string m_path;
};

}  // namespace zolt
