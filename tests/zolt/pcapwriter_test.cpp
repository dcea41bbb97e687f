// Capture files read back byte by byte: the file header, each record's timestamp and
// lengths, the made-up IPv4 and UDP headers around the datagram, and failures that name
// the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zolt/pcapwriter.h"

namespace {

using Bytes = std::vector<unsigned char>;
using std::chrono::microseconds;
using std::chrono::seconds;
using std::chrono::system_clock;
using testing::HasSubstr;

// These are the pcap file header, the per-record header, an IPv4 header without options and a UDP
// header.
const size_t kFileHeader = 24;
const size_t kRecordHeader = 16;
const size_t kIpHeader = 20;
const size_t kUdpHeader = 8;

// The pcap headers are read little-endian. The magic check at 509 matching 0xa1b2c3d4 in this
// order confirms the file uses that byte order.
uint32_t Little32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t Little16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// The IPv4 and UDP fields are in network byte order, most significant byte first.
uint16_t Big16(const Bytes& b, size_t at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}
uint32_t Big32(const Bytes& b, size_t at) {
    return uint32_t(Big16(b, at)) << 16 | Big16(b, at + 2);
}

// A fresh folder, removed with its files.
Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened reads back as an empty vector, since both iterators then
    // compare equal.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fields mirror the arguments of PcapWriter::Write, so a case can be written and checked from
// the same values.
struct Record {
    system_clock::time_point when;
    zolt::HostId from;
    uint16_t fromPort;
    zolt::HostId to;
    uint16_t toPort;
    Bytes payload;
};

Bytes Payload(size_t size) {
    Bytes payload(size);
    // Each byte is i*7+1 truncated to a byte (01, 08, 0f, …; i=37 wraps 260 to 04), so a shifted
    // or reordered payload fails the comparison.
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<unsigned char>(i * 7 + 1);
    return payload;
}

system_clock::time_point At(long long secs, long long micros) {
    return system_clock::time_point(seconds(secs) + microseconds(micros));
}

// Checks the record at offset against what was written; returns the next record's offset.
size_t ExpectRecord(const Bytes& file, size_t at, const Record& record) {
    const auto sinceEpoch =
        std::chrono::duration_cast<microseconds>(record.when.time_since_epoch());
    // The length counts both headers. For example, a 26-byte payload gives 20+8+26 = 54, and the
    // same value is expected as kept and as on the wire.
    const size_t ipLength = kIpHeader + kUdpHeader + record.payload.size();
    // The timestamp splits into whole seconds and the remaining microseconds. For example,
    // At(1700000001, 999999) gives 1700000001 and 999999.
    EXPECT_EQ(Little32(file, at), uint32_t(sinceEpoch.count() / 1000000));
    EXPECT_EQ(Little32(file, at + 4), uint32_t(sinceEpoch.count() % 1000000));
    EXPECT_EQ(Little32(file, at + 8), ipLength) << "bytes kept";
    EXPECT_EQ(Little32(file, at + 12), ipLength) << "bytes on the wire";

    const size_t ip = at + kRecordHeader;
    EXPECT_EQ(file[ip], 0x45) << "IPv4, 20-byte header";
    EXPECT_EQ(Big16(file, ip + 2), ipLength);
    EXPECT_EQ(file[ip + 8], 64) << "TTL";
    EXPECT_EQ(file[ip + 9], 17) << "UDP";
    // kA 0x0A630001 must appear as the bytes 0A 63 00 01.
    EXPECT_EQ(Big32(file, ip + 12), record.from);
    EXPECT_EQ(Big32(file, ip + 16), record.to);
    // A correct header checksum makes the one's-complement sum of all words 0xffff.
    uint32_t sum = 0;
    // The sum includes the checksum field itself. A carry is folded back in, so 0x1fffe becomes
    // 0xfffe+1 = 0xffff.
    for (size_t i = 0; i < kIpHeader; i += 2) sum += Big16(file, ip + i);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    EXPECT_EQ(sum, 0xffffu) << "IPv4 header checksum";
    // The sum test alone would also pass a zero field if the other words happened to total 0xffff.
    EXPECT_NE(Big16(file, ip + 10), 0) << "checksum filled in";

    const size_t udp = ip + kIpHeader;
    EXPECT_EQ(Big16(file, udp), record.fromPort);
    EXPECT_EQ(Big16(file, udp + 2), record.toPort);
    // The UDP length counts its own 8 bytes, so an empty payload gives 8.
    EXPECT_EQ(Big16(file, udp + 4), kUdpHeader + record.payload.size());

    const size_t payload = udp + kUdpHeader;
    // The bounds of this read rest on the caller's size check before each record.
    EXPECT_TRUE(std::equal(record.payload.begin(), record.payload.end(), file.begin() + payload));
    return payload + record.payload.size();
}

struct CaptureCase {
    const char* name;
    std::vector<Record> records;
};

// gtest prints this name in failure messages instead of the raw bytes of the case.
std::ostream& operator<<(std::ostream& out, const CaptureCase& c) {
    return out << c.name;
}

class PcapWriterCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(PcapWriterCapture, ReadsBackHeaderAndEveryRecord) {
    TempDir folder("pcap");
    const std::string path = folder.File("capture.pcap");
    std::string error;
    {
        // The writer is scoped so that Close and destruction both happen before the file is read
        // back.
        zolt::PcapWriter writer;
        ASSERT_TRUE(writer.Open(path, &error)) << error;
        for (const Record& r : GetParam().records) {
            ASSERT_TRUE(writer.Write(r.when, r.from, r.fromPort, r.to, r.toPort, r.payload.data(),
                                     r.payload.size(), &error))
                << error;
        }
        ASSERT_TRUE(writer.Close(&error)) << error;
    }
    const Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), kFileHeader);
    EXPECT_EQ(Little32(file, 0), 0xa1b2c3d4u) << "magic, microsecond timestamps";
    EXPECT_EQ(Little16(file, 4), 2) << "version major";
    EXPECT_EQ(Little16(file, 6), 4) << "version minor";
    EXPECT_EQ(Little32(file, 8), 0u) << "time zone";
    EXPECT_EQ(Little32(file, 12), 0u) << "accuracy";
    EXPECT_EQ(Little32(file, 16), 65535u) << "snap length";
    EXPECT_EQ(Little32(file, 20), 101u) << "LINKTYPE_RAW";
    // The records must lie back to back in write order, with nothing between them.
    size_t at = kFileHeader;
    for (const Record& record : GetParam().records) {
        ASSERT_LE(at + kRecordHeader + kIpHeader + kUdpHeader + record.payload.size(), file.size());
        at = ExpectRecord(file, at, record);
    }
    EXPECT_EQ(at, file.size()) << "nothing after the last record";
}

const zolt::HostId kA = 0x0A630001;  // 10.99.0.1
const zolt::HostId kB = 0x0A6300FE;  // 10.99.0.254
// All ones: the limited broadcast address.
const zolt::HostId kAll = 0xFFFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Cases, PcapWriterCapture,
    testing::Values(CaptureCase{"NoRecords", {}},
                    CaptureCase{"EmptyPayload", {{At(1700000000, 0), kA, 8989, kB, 8989, {}}}},
                    CaptureCase{"LargestDatagram",
                                {{At(1700000000, 500000), kB, 8989, kA, 8989, Payload(4096)}}},
                    CaptureCase{"Microseconds",
                                {{At(1700000000, 1), kA, 8989, kAll, 8989, Payload(8)},
                                 {At(1700000001, 999999), kB, 1234, kA, 65535, Payload(26)},
                                 {At(0, 0), 0, 1, kAll, 8989, Payload(3)}}},
                    CaptureCase{"SubMicrosecondsDropped",
                                {{system_clock::time_point(seconds(1700000002)) +
                                      std::chrono::duration_cast<system_clock::duration>(
                                          std::chrono::nanoseconds(123456789)),
                                  kA, 8989, kB, 8989, Payload(20)}}}),
    [](const testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

struct OpenFailure {
    const char* name;
    // The function gets the fresh folder, so each case builds its path inside it.
    std::string (*path)(const TempDir&);
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& c) {
    return out << c.name;
}

class PcapWriterOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(PcapWriterOpenFailure, NamesFileAndReasonAndWritesNothing) {
    TempDir folder("pcap");
    const std::string path = GetParam().path(folder);
    zolt::PcapWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open(path, &error));
    // The message must hold both the path and the strerror text of the errno the open met.
    EXPECT_THAT(error, HasSubstr(path));
    EXPECT_THAT(error, HasSubstr(GetParam().reason));
    EXPECT_FALSE(writer.IsOpen());

    const unsigned char byte = 0;
    std::string writeError;
    // A write on a writer that never opened must fail and say why.
    EXPECT_FALSE(writer.Write(system_clock::now(), kA, 1, kB, 1, &byte, 1, &writeError));
    EXPECT_FALSE(writeError.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcapWriterOpenFailure,
    testing::Values(OpenFailure{"Directory", [](const TempDir& f) { return f.Path(); },
                                std::strerror(EISDIR)},
                    OpenFailure{"MissingFolder",
                                [](const TempDir& f) { return f.File("missing/capture.pcap"); },
                                std::strerror(ENOENT)}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST(PcapWriter, RefusesDatagramTooLargeForIpv4AndKeepsFileUsable) {
    TempDir folder("pcap");
    const std::string path = folder.File("capture.pcap");
    std::string error;
    zolt::PcapWriter writer;
    ASSERT_TRUE(writer.Open(path, &error)) << error;
    // The IPv4 total length is 16 bits. 65535 minus 28 header bytes leaves 65507 as the largest
    // payload, so this one byte more is refused.
    const Bytes huge(65535 - 28 + 1);
    EXPECT_FALSE(writer.Write(At(1, 0), kA, 1, kB, 1, huge.data(), huge.size(), &error));
    EXPECT_THAT(error, HasSubstr(path));
    const Bytes fits = Payload(65535 - 28);
    ASSERT_TRUE(writer.Write(At(1, 0), kA, 1, kB, 1, fits.data(), fits.size(), &error)) << error;
    ASSERT_TRUE(writer.Close(&error)) << error;
    // The refused write added nothing: the file holds one record whose IP part is exactly 65535
    // bytes.
    EXPECT_EQ(ReadFile(path).size(), kFileHeader + kRecordHeader + 65535);
}

TEST(PcapWriter, OpenTruncatesAndDestructorLeavesWholeFile) {
    TempDir folder("pcap");
    const std::string path = folder.File("capture.pcap");
    // The file is pre-filled with 1000 bytes, so any leftover of them would show in the size check
    // below.
    std::ofstream(path) << std::string(1000, 'x');
    std::string error;
    {
        zolt::PcapWriter writer;
        ASSERT_TRUE(writer.Open(path, &error)) << error;
        const Bytes payload = Payload(10);
        ASSERT_TRUE(writer.Write(At(5, 6), kA, 2, kB, 3, payload.data(), payload.size(), &error));
    }
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), kFileHeader + kRecordHeader + kIpHeader + kUdpHeader + 10);
    // At(5, 6) is expected back as 5 seconds and 6 microseconds, with ports 2 and 3.
    ExpectRecord(file, kFileHeader, {At(5, 6), kA, 2, kB, 3, Payload(10)});
}

}  // namespace
