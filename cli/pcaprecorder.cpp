/*
 * Records engine traffic into a capture file through a PcapWriter guarded by one mutex. The
 * datagram callbacks and Open/Finish may run on different threads. record drops datagrams while
 * the writer is not open, and after the first failed write. Finish closes the file and reports
 * whether every datagram since Open was written.
 */
#include "pcaprecorder.h"

#include <chrono>
#include <cstdio>

#include "runtimefailure.h"
#include "zolt/mutexlock.h"

namespace dravikcli {
namespace {

// The destination recorded for datagrams the engine sends with host 0.
const zolt::HostId kAllHosts = 0xFFFFFFFF;

}  // namespace

void PcapRecorder::Open(const std::string& path) {
    zolt::MutexLock lock(&m_lock);
    std::string error;
    if (!m_writer.Open(path, &error)) {
        throw RuntimeFailure(error + " (choose a file you can write with --pcap)");
    }
    // Clears any failure left from before this Open.
    m_failed = false;
}

bool PcapRecorder::Finish() {
    zolt::MutexLock lock(&m_lock);
    std::string error;
    // A close error is printed only if no write failure was printed already. In both cases the
    // capture counts as failed.
    if (!m_writer.Close(&error) && !m_failed) {
        std::fprintf(stderr, "dravik-cli: %s\n", error.c_str());
        m_failed = true;
    }
    return !m_failed;
}

void PcapRecorder::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    // A received datagram is recorded as travelling from the peer to this host.
    record(host, ownAddress(), data, size);
}

void PcapRecorder::HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) {
    record(ownAddress(), host == 0 ? kAllHosts : host, data, size);
}

zolt::HostId PcapRecorder::ownAddress() const {
    // GetHost is 0 until the engine learns its own address. Until then the constructor's LAN
    // address is used, which is itself 0 when it was unknown.
    const zolt::HostId learned = m_engine.GetHost();
    return learned != 0 ? learned : m_lanAddress;
}

void PcapRecorder::record(zolt::HostId from, zolt::HostId to, const unsigned char* data,
                          size_t size) {
    // Time and port are read before locking, so the timestamp marks when the datagram was handled
    // rather than when the lock came free.
    const auto now = std::chrono::system_clock::now();
    const uint16_t port = m_engine.GetPort();
    zolt::MutexLock lock(&m_lock);
    // Before Open or after a failure, datagrams are dropped without a message.
    if (m_failed || !m_writer.IsOpen()) {
        return;
    }
    std::string error;
    if (!m_writer.Write(now, from, port, to, port, data, size, &error)) {
        fail(error);
    }
}

void PcapRecorder::fail(const std::string& error) {
    // Only the first failure is printed; after that m_failed keeps every later one quiet.
    if (!m_failed) {
        std::fprintf(stderr, "dravik-cli: %s; the capture stops here, monitoring goes on\n",
                     error.c_str());
    }
    m_failed = true;
}

}  // namespace dravikcli
