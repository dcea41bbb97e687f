// Saving a capture of 100,000 datagrams with zolt::PcapWriter, as the protocol monitor's
// Save capture does with everything it kept: time to write and close the file, and its
// size. A mix of the records a busy network carries. Prints figures, asserts nothing; writes
// only to a temporary file, sends nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/initrecord.h"
#include "zolt/message.h"
#include "zolt/pcapwriter.h"
#include "zolt/status.h"

namespace {

constexpr size_t kDatagrams = 100000;
constexpr int kRuns = 5;

// One datagram as the monitor keeps it: its arrival or send time, its direction, the other host
// and its framed bytes.
struct Kept {
    std::chrono::system_clock::time_point when;
    bool in;
    zolt::HostId peer;
    std::vector<unsigned char> bytes;
};

// Copies the datagram's bytes from Raw() over Size(), so the framed packet can be released when
// the pointer goes out of scope.
std::vector<unsigned char> BytesOf(std::unique_ptr<zolt::RawPacket> datagram) {
    return std::vector<unsigned char>(datagram->Raw(), datagram->Raw() + datagram->Size());
}

// Per ten datagrams: four pings, two statuses, two 64-byte messages, an announcement and a
// 200-byte chat line.
std::vector<unsigned char> Sample(size_t i) {
    // The remainder of i picks the record: 0 to 3 a ping, 4 and 5 a status, 6 and 7 a message, 8
    // an INIT, 9 a chat line.
    switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
            return BytesOf(zolt::FrameRaw(zolt::PACKET_PING, nullptr, 0, 0));
        case 4:
        case 5:
            return BytesOf(zolt::FramePacket(zolt::Status(zolt::Status::Away, "out for lunch"), 1));
        case 6:
        case 7:
            return BytesOf(zolt::FramePacket(zolt::Message(std::string(64, 'm')), 1));
        case 8: {
            // An INIT payload of kInitPayloadSize zero bytes with its first five bytes set to 'a'.
            std::vector<unsigned char> payload(zolt::kInitPayloadSize, 0);
            std::fill_n(payload.begin(), 5, 'a');
            return BytesOf(zolt::FrameRaw(zolt::PACKET_INIT, payload.data(), payload.size(), 0));
        }
        default: {
            zolt::Command line(zolt::Command::Query, static_cast<int>(i), zolt::kChatLineCommand);
            const std::string text(200, 'c');
            line.SetCommandData(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            return BytesOf(zolt::FramePacket(line, 1));
        }
    }
}

}  // namespace

int main() {
    std::vector<Kept> kept;
    kept.reserve(kDatagrams);
    size_t payloadBytes = 0;
    const auto start = std::chrono::system_clock::now();
    for (size_t i = 0; i < kDatagrams; ++i) {
        // Times are 100 µs apart, so the capture spans 10 s; two datagrams in three are incoming,
        // and the other host cycles over 200 addresses.
        kept.push_back(Kept{start + std::chrono::microseconds(i * 100), i % 3 != 0,
                            0x0A630000u + static_cast<zolt::HostId>(i % 200 + 2), Sample(i)});
        payloadBytes += kept.back().bytes.size();
    }
    // mkstemp creates the file under a unique name; the descriptor is closed at once because the
    // writer opens the file again by path.
    char pattern[] = "/tmp/dravik-pcap-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        std::perror("mkstemp");
        return 1;
    }
    close(fd);
    const std::string path = pattern;

    std::vector<double> ms;
    long long fileSize = 0;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // Each run overwrites the same file, and its time includes opening, every write and closing.
    for (int run = 0; run < kRuns; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        zolt::PcapWriter writer;
        std::string error;
        bool ok = writer.Open(path, &error);
        // The loop ends at the first failed write, whose message is left in error.
        for (size_t i = 0; ok && i < kept.size(); ++i) {
            const Kept& k = kept[i];
            const zolt::HostId own = 0x0A630001;
            // An incoming datagram goes from the peer to the own address, an outgoing one the
            // other way; both ends use DefaultPort.
            ok = writer.Write(k.when, k.in ? k.peer : own, zolt::DefaultPort, k.in ? own : k.peer,
                              zolt::DefaultPort, k.bytes.data(), k.bytes.size(), &error);
        }
        ok = ok && writer.Close(&error);
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "%s\n", error.c_str());
            unlink(path.c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        // Every run writes the same records, so the size of the last run stands for all of them.
        struct stat info {};
        if (stat(path.c_str(), &info) == 0) fileSize = static_cast<long long>(info.st_size);
    }
    // CPU is taken once around all runs and divided by kRuns when printed.
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    unlink(path.c_str());
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double user = seconds(after.ru_utime) - seconds(before.ru_utime);
    const double system = seconds(after.ru_stime) - seconds(before.ru_stime);

    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    // With kRuns at 5, the median is sorted[2], the middle run.
    const double median = sorted[sorted.size() / 2];
    std::printf("pcap export of %zu datagrams (%zu bytes of datagrams, %.1f on average)\n",
                kDatagrams, payloadBytes, static_cast<double>(payloadBytes) / kDatagrams);
    std::printf("runs (ms):");
    for (double run : ms) std::printf(" %.1f", run);
    std::printf("\nmedian: %.1f ms, %.0f ns per datagram, %.0f MB/s\n", median,
                median * 1e6 / kDatagrams, fileSize / (median / 1000) / 1e6);
    std::printf("CPU per run: %.1f ms user, %.1f ms system\n", user * 1000 / kRuns,
                system * 1000 / kRuns);
    // The 24 bytes of the pcap file header are taken off before the size is spread over the
    // records.
    std::printf("file size: %lld bytes (%.1f MB), %.1f bytes per record\n", fileSize,
                fileSize / 1e6, static_cast<double>(fileSize - 24) / kDatagrams);
    return 0;
}
