/*
 * Runs monitor: every datagram the engine sends or receives goes to a DatagramPrinter and, with
 * --pcap, also to a PcapRecorder, until the waiter wakes. LanAddress gives the recorder this
 * host's address for the time before the engine learns its own.
 */
#include "monitorcommand.h"

#include <arpa/inet.h>

#include <optional>

#include "datagramprinter.h"
#include "exitcode.h"
#include "pcaprecorder.h"
#include "runtimefailure.h"
#include "session.h"
#include "zolt/localinterfaces.h"
#include "zolt/sockaddr.h"

namespace dravikcli {

int MonitorCommand::Run() {
    LinePrinter out(stdout);
    DatagramPrinter printer(out, m_options.json);
    std::optional<PcapRecorder> capture;  // before the session: it outlives the loop
    Session session(m_options, m_waiter);
    session.Engine().RegisterConnectionDataHandler(&printer);
    if (!m_options.pcap.empty()) {
        // The address is fixed here because the engine does not know its own host until its
        // announcement comes back.
        capture.emplace(session.Engine(), LanAddress());
        capture->Open(m_options.pcap);  // before joining: a bad file sends nothing
        session.Engine().RegisterConnectionDataHandler(&*capture);
    }
    session.Start();
    m_waiter.WaitFor([&] { return session.Broken(); });
    session.Stop();
    if (session.Broken()) {
        throw RuntimeFailure("the network socket failed; stopped monitoring");
    }
    // Reached only after a clean stop. Finish closes the file even after a failed write, and any
    // lost datagram turns into kExitRuntime.
    if (capture && !capture->Finish()) {
        return kExitRuntime;
    }
    return kExitOk;
}

zolt::HostId MonitorCommand::LanAddress() const {
    zolt::LocalInterfaces interfaces;
    if (!interfaces.Read()) {
        return 0;
    }
    const auto& lans = interfaces.Broadcasts();
    if (m_options.interface.empty()) {
        // With two LANs up and no --interface, the address cannot be known in advance, so this
        // returns 0.
        return lans.size() == 1 ? lans.front().Address : 0;
    }
    in_addr address{};
    // A value that parses as IPv4 is compared with each LAN's address, converted from network
    // order. Any other value is compared with the interface name.
    const bool byAddress = zolt::ParseIPv4(m_options.interface.c_str(), &address);
    for (const auto& lan : lans) {
        if (byAddress ? lan.Address == ntohl(address.s_addr)
                      : lan.Interface == m_options.interface) {
            return lan.Address;
        }
    }
    // A name or address that matches no broadcast-capable LAN also gives 0.
    return 0;
}

}  // namespace dravikcli
