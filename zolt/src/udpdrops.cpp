/*
 * Finds one socket's drop counter in the kernel's UDP socket table. The table's text is split into
 * whitespace columns line by line. A row is chosen by inode, or by local port when inode is 0, and
 * its drops column is parsed. A missing file, no matching row or a malformed number each give
 * nothing.
 */
#include "zolt/udpdrops.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace zolt {
namespace {

// Columns of a socket line: sl local_address rem_address st tx_queue:rx_queue tr:tm->when
// retrnsmt uid timeout inode ref pointer drops.
const size_t kLocalColumn = 1;
const size_t kInodeColumn = 9;
const size_t kDropsColumn = 12;

// Reading with >> collapses runs of spaces, so the padding at the start of a row does not shift
// the column indices.
std::vector<std::string> Columns(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> columns;
    std::string column;
    while (in >> column) {
        columns.push_back(column);
    }
    return columns;
}

// "0100007F:22FD" → 0x22FD; nothing when malformed.
std::optional<unsigned long> PortOf(const std::string& local) {
    const size_t colon = local.find(':');
    // Rejects text with no colon and text with an empty port.
    if (colon == std::string::npos || colon + 1 >= local.size()) {
        return std::nullopt;
    }
    try {
        size_t used = 0;
        // Base 16; used must reach the end, so trailing junk rejects the field, and stoul's
        // exceptions are caught below.
        const unsigned long port = std::stoul(local.substr(colon + 1), &used, 16);
        return used == local.size() - colon - 1 ? std::optional<unsigned long>(port) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<uint64_t> Number(const std::string& text) {
    try {
        size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 10);
        return used == text.size() ? std::optional<uint64_t>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool Matches(const std::vector<std::string>& columns, unsigned long inode,
             unsigned short localPort) {
    if (inode != 0) {
        // When inode is 0, the first row with the port wins, even if several sockets share it.
        return Number(columns[kInodeColumn]) == std::optional<uint64_t>(inode);
    }
    return PortOf(columns[kLocalColumn]) == std::optional<unsigned long>(localPort);
}

}  // namespace

std::optional<uint64_t> UdpDropsFromText(const std::string& text, unsigned long inode,
                                         unsigned short localPort) {
    std::istringstream in(text);
    std::string line;
    // Skipped before the loop, so it is never tested as a row.
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
        const std::vector<std::string> columns = Columns(line);
        // Rows too short to have a drops column are skipped.
        if (columns.size() > kDropsColumn && Matches(columns, inode, localPort)) {
            // The first match returns even if its drops field is malformed.
            return Number(columns[kDropsColumn]);
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> ReadUdpDrops(unsigned long inode, unsigned short localPort) {
    // The calling thread's namespace, which may differ from the process's.
    std::ifstream file("/proc/thread-self/net/udp");
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    // The whole file is read at once before parsing.
    text << file.rdbuf();
    return UdpDropsFromText(text.str(), inode, localPort);
}

}  // namespace zolt
