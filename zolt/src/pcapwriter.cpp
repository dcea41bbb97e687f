#include "zolt/pcapwriter.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace zolt {
namespace {

const uint32_t kPcapMagic = 0xa1b2c3d4;  // microsecond timestamps
const uint16_t kVersionMajor = 2;
const uint16_t kVersionMinor = 4;
const uint32_t kSnapLength = 65535;
const uint32_t kLinkTypeRaw = 101;  // every record starts with its IP header
const size_t kFileHeaderSize = 24;
const size_t kRecordHeaderSize = 16;
const size_t kIpHeaderSize = 20;
const size_t kUdpHeaderSize = 8;
const unsigned char kTimeToLive = 64;
const unsigned char kProtocolUdp = 17;
// The largest datagram whose made-up IPv4 packet still fits the 16-bit total length.
const size_t kMaxPayload = 65535 - kIpHeaderSize - kUdpHeaderSize;

// The file's own numbers are little-endian, which the magic tells readers; the made-up
// IPv4 and UDP headers are in network order, as on the wire.
void PutLittle16(unsigned char* out, uint16_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}

void PutLittle32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void PutBig16(unsigned char* out, uint16_t value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

void PutBig32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
    }
}

// The one's-complement sum of the header's 16-bit words, its checksum field zero.
uint16_t IpChecksum(const unsigned char* header, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(header[i] << 8 | header[i + 1]);
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

std::array<unsigned char, kFileHeaderSize> FileHeader() {
    std::array<unsigned char, kFileHeaderSize> header{};
    PutLittle32(&header[0], kPcapMagic);
    PutLittle16(&header[4], kVersionMajor);
    PutLittle16(&header[6], kVersionMinor);
    // Bytes 8-15: time zone offset and timestamp accuracy, both 0 by convention.
    PutLittle32(&header[16], kSnapLength);
    PutLittle32(&header[20], kLinkTypeRaw);
    return header;
}

// Record header, IPv4 header and UDP header of one datagram of size bytes.
std::array<unsigned char, kRecordHeaderSize + kIpHeaderSize + kUdpHeaderSize> RecordHeaders(
    std::chrono::system_clock::time_point when, HostId from, uint16_t fromPort, HostId to,
    uint16_t toPort, size_t size) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
    auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
    if (seconds > sinceEpoch) {
        seconds -= std::chrono::seconds(1);  // the microseconds field is never negative
    }
    const auto micros = (sinceEpoch - seconds).count();
    const uint32_t ipLength = static_cast<uint32_t>(kIpHeaderSize + kUdpHeaderSize + size);

    std::array<unsigned char, kRecordHeaderSize + kIpHeaderSize + kUdpHeaderSize> out{};
    PutLittle32(&out[0], static_cast<uint32_t>(seconds.count()));
    PutLittle32(&out[4], static_cast<uint32_t>(micros));
    PutLittle32(&out[8], ipLength);   // bytes kept
    PutLittle32(&out[12], ipLength);  // bytes on the wire

    unsigned char* ip = &out[kRecordHeaderSize];
    ip[0] = 0x45;  // version 4, five 32-bit words of header
    PutBig16(&ip[2], static_cast<uint16_t>(ipLength));
    ip[6] = 0x40;  // don't fragment: the datagram went whole
    ip[8] = kTimeToLive;
    ip[9] = kProtocolUdp;
    PutBig32(&ip[12], from);
    PutBig32(&ip[16], to);
    PutBig16(&ip[10], IpChecksum(ip, kIpHeaderSize));

    unsigned char* udp = ip + kIpHeaderSize;
    PutBig16(&udp[0], fromPort);
    PutBig16(&udp[2], toPort);
    PutBig16(&udp[4], static_cast<uint16_t>(kUdpHeaderSize + size));
    // Bytes 6-7: checksum 0, "not computed", which IPv4 allows.
    return out;
}

}  // namespace

PcapWriter::~PcapWriter() = default;

bool PcapWriter::Open(const std::string& path, std::string* error) {
    m_file.reset();
    m_path = path;
    errno = 0;
    m_file.reset(std::fopen(path.c_str(), "wb"));
    if (!m_file) {
        *error = failure("cannot create", errno);
        return false;
    }
    const auto header = FileHeader();
    if (!writeBytes(header.data(), header.size(), error)) {
        m_file.reset();
        return false;
    }
    return true;
}

bool PcapWriter::Write(std::chrono::system_clock::time_point when, HostId from, uint16_t fromPort,
                       HostId to, uint16_t toPort, const unsigned char* data, size_t size,
                       std::string* error) {
    if (!m_file) {
        *error = "no capture file is open";
        return false;
    }
    if (size > kMaxPayload) {
        *error = "cannot write a datagram of " + std::to_string(size) + " bytes to " + m_path +
                 ": an IPv4 packet holds at most " + std::to_string(kMaxPayload);
        return false;
    }
    const auto headers = RecordHeaders(when, from, fromPort, to, toPort, size);
    if (!writeBytes(headers.data(), headers.size(), error) || !writeBytes(data, size, error)) {
        return false;
    }
    // Each record reaches the file at once: a reader following the file sees it, and a full
    // disk shows at the datagram that did not fit.
    if (std::fflush(m_file.get()) != 0) {
        *error = failure("cannot write to", errno);
        return false;
    }
    return true;
}

bool PcapWriter::Close(std::string* error) {
    if (!m_file) {
        return true;
    }
    std::FILE* file = m_file.release();
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        *error = failure("cannot finish", flushed ? errno : flushError);
        return false;
    }
    return true;
}

bool PcapWriter::writeBytes(const unsigned char* bytes, size_t size, std::string* error) {
    if (size > 0 && std::fwrite(bytes, 1, size, m_file.get()) != size) {
        *error = failure("cannot write to", errno);
        return false;
    }
    return true;
}

std::string PcapWriter::failure(const char* what, int errorNumber) const {
    return std::string(what) + " capture file " + m_path + ": " +
           (errorNumber != 0 ? std::strerror(errorNumber) : "unknown error");
}

}  // namespace zolt
