#pragma once

#include <string>

#include "zolt/client.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/mutex.h"
#include "zolt/pcapwriter.h"
#include "zolt/threadannotations.h"

namespace dravikcli {

// Writes every datagram the engine sends or receives to a capture file (monitor --pcap),
// with the addresses and ports as the engine knows them: a received datagram comes from its
// sender's address to this host, a sent one from this host to its peer or, sent to all, to
// 255.255.255.255; both ends use the network's port, since every peer sends from the port
// it listens on. This host's address is the one its own announcement came back from, and
// before that the address on its only LAN (0.0.0.0 when it has several).
// A write that fails is reported once on standard error; recording stops there.
class PcapRecorder : public zolt::ConnectionDataHandler {
public:
    PcapRecorder(const zolt::Client& engine, zolt::HostId lanAddress)
        : m_engine(engine), m_lanAddress(lanAddress) {}

    // Creates the file. Throws RuntimeFailure, naming the file and the reason.
    void Open(const std::string& path) EXCLUDES(m_lock);
    // Closes the file; false when some datagram could not be written (already reported).
    bool Finish() EXCLUDES(m_lock);

    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override
        EXCLUDES(m_lock);
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override
        EXCLUDES(m_lock);

private:
    zolt::HostId ownAddress() const;
    void record(zolt::HostId from, zolt::HostId to, const unsigned char* data, size_t size)
        EXCLUDES(m_lock);
    void fail(const std::string& error) REQUIRES(m_lock);

    const zolt::Client& m_engine;
    const zolt::HostId m_lanAddress;
    zolt::Mutex m_lock;
    zolt::PcapWriter m_writer GUARDED_BY(m_lock);
    bool m_failed GUARDED_BY(m_lock) = false;
};

}  // namespace dravikcli
