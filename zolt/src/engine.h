#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "datagramsender.h"
#include "diagnosticsdesk.h"
#include "hostlist.h"
#include "linedelivery.h"
#include "loopmailbox.h"
#include "loopthread.h"
#include "networktargets.h"
#include "observers.h"
#include "peertable.h"
#include "trafficstats.h"
#include "zolt/chatline.h"
#include "zolt/client.h"
#include "zolt/clock.h"
#include "zolt/diagnostics.h"
#include "zolt/disconnectionreason.h"
#include "zolt/mutex.h"
#include "zolt/packet.h"
#include "zolt/rawpacket.h"
#include "zolt/receivebatch.h"
#include "zolt/sockaddr.h"
#include "zolt/status.h"
#include "zolt/threadannotations.h"
#include "zolt/transport.h"

namespace zolt {

// What Client does, behind it: the run and its loop, wired to the parts that do the work.
// The loop waits on the transport, the mailbox and the address watch at once, until the
// earliest moment any part has something due (a keep-alive, a peer to ask or expire, a
// held-back answer, a retry); it dispatches each datagram to the part it concerns and
// hands the work of other threads, through the mailbox, to the same parts. Client's
// comment says which calls may come from which thread; state that only the loop may
// touch is guarded by the loop's thread (m_loop).
class Engine {
public:
    Engine(const std::string& name, const Status& status, unsigned short port,
           std::unique_ptr<Transport> transport);
    virtual ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Client's operations; see there.
    unsigned short GetPort() const { return m_port; }
    void SetPort(unsigned short port) { m_port = port; }
    std::string GetName() const EXCLUDES(m_ownLock);
    void SetName(const std::string& name) EXCLUDES(m_ownLock);
    Status GetStatus() const EXCLUDES(m_ownLock);
    void SetStatus(const Status& status) EXCLUDES(m_ownLock);
    void SetOtherNetworks(const std::vector<HostId>& addresses) EXCLUDES(m_ownLock);
    std::vector<HostId> GetOtherNetworks() const EXCLUDES(m_ownLock);
    bool IsConnected() const { return m_mailbox.IsAccepting(); }
    HostId GetHost() const { return m_host; }
    int GetReceiveBufferSize() const { return m_receiveBuffer; }
    void SetClock(const Clock& clock) { m_clock = &clock; }
    bool Open();
    int GetOpenError() const { return m_openError; }
    void Run();
    bool Connect();
    void Disconnect();
    bool Send(const Packet& packet, HostId host);
    bool Send(int type, const unsigned char* data, size_t size, HostId host);
    std::vector<SentPart> SendLine(const std::string& body, HostId host);
    Diagnostics GetDiagnostics(std::chrono::milliseconds wait);

    void RegisterConnectionHandler(ConnectionHandler* handler);
    void RemoveConnectionHandler(ConnectionHandler* handler);
    void RegisterHostConnectionHandler(HostConnectionHandler* handler);
    void RemoveHostConnectionHandler(HostConnectionHandler* handler);
    void RegisterConnectionDataHandler(ConnectionDataHandler* handler);
    void RemoveConnectionDataHandler(ConnectionDataHandler* handler);
    void RegisterStatusHandler(StatusHandler* handler);
    void RemoveStatusHandler(StatusHandler* handler);
    void RegisterMessageHandler(MessageHandler* handler);
    void RemoveMessageHandler(MessageHandler* handler);
    void RegisterCommandHandler(CommandHandler* handler);
    void RemoveCommandHandler(CommandHandler* handler);
    void RegisterDeliveryHandler(DeliveryHandler* handler);
    void RemoveDeliveryHandler(DeliveryHandler* handler);

    // The loop's steps, for code that drives them by hand on a thread it made the loop's
    // (LoopScope) instead of running the loop.
    LoopThread& Loop() RETURN_CAPABILITY(m_loop) { return m_loop; }
    void handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size)
        REQUIRES(m_loop);
    // Sends the keep-alive when due, scans the peers once a second and sends the held-back
    // answers that are due.
    void processPing() REQUIRES(m_loop);
    // Sends again what waits for an answer and is due; gives up what has waited too long.
    void processRetries() REQUIRES(m_loop);
    // Reads the interfaces again; announces on every LAN that is new since the last time.
    void refreshInterfaces() REQUIRES(m_loop);
    // SendLine on the loop's thread.
    std::vector<SentPart> sendLine(const std::string& body, HostId host) REQUIRES(m_loop);
    // GetDiagnostics on the loop's thread.
    Diagnostics collectDiagnostics() const REQUIRES(m_loop);
    // Whole seconds of the clock, as the keep-alive and expiry rules count them.
    time_t now() const;

    // For inspection on the loop's thread, or once the run has ended.
    const HostList& hostList() const NO_THREAD_SAFETY_ANALYSIS { return m_peers.Hosts(); }
    const std::vector<HostId>& broadcastTargets() const NO_THREAD_SAFETY_ANALYSIS {
        return m_targets.Targets();
    }
    int socketDescriptor() const { return m_transport->Descriptor(); }
    // Sends and lines handed to the loop and not yet taken by it.
    size_t waitingRequests() const { return m_mailbox.Waiting(); }

private:
    typedef std::chrono::system_clock::time_point TimePoint;

    bool setUpTransport();
    void closeTransport();
    void loop() RELEASE(m_loop);
    void finishRun(DisconnectionReason reason) RELEASE(m_loop);
    void announce(HostId target) REQUIRES(m_loop);
    void serviceMailbox() REQUIRES(m_loop);
    void sendWaiting(std::deque<LoopMailbox::Request> requests) REQUIRES(m_loop);
    static void refuseWaiting(std::deque<LoopMailbox::Request> requests);
    bool submit(std::unique_ptr<RawPacket> datagram, HostId host);
    // Sends on the loop's thread, or hands the datagram to the loop without waiting.
    void sendOrPost(std::unique_ptr<RawPacket> datagram);
    bool sendDatagram(const RawPacket& datagram, HostId host) REQUIRES(m_loop);
    std::unique_ptr<RawPacket> ownInit(HostId framedFor) const;
    bool sendInit(HostId host) REQUIRES(m_loop);
    bool sendOwnStatus(HostId host) REQUIRES(m_loop);
    void sendAsk(HostId host) REQUIRES(m_loop);
    void askToAnnounce(HostId host) REQUIRES(m_loop);
    void answerAnnouncement(HostId host) REQUIRES(m_loop);
    void dropPeer(HostId host, DisconnectionReason reason) REQUIRES(m_loop);

    void handleInit(HostId host, const PacketData* data, size_t size, unsigned flags)
        REQUIRES(m_loop);
    void handleBye(HostId host) REQUIRES(m_loop);
    void handlePing(HostId host) REQUIRES(m_loop);
    void handleStatus(HostId host, const PacketData* data, size_t size) REQUIRES(m_loop);
    void handleMessage(HostId host, const PacketData* data, size_t size) REQUIRES(m_loop);
    void handleCommand(HostId host, const PacketData* data, size_t size) REQUIRES(m_loop);

    // now(), read once per received batch.
    time_t currentSecond() const REQUIRES(m_loop);
    bool isOwnDatagram(const SockAddr& from) const REQUIRES(m_loop);
    int millisecondsUntilNextStep() const REQUIRES(m_loop);
    // Blocks until a datagram, a wake-up or an address change arrives, or timeoutMs
    // passes; true when the transport has datagrams.
    bool waitForActivity(int timeoutMs) REQUIRES(m_loop);
    // Takes the waiting datagrams (a bounded number) and processes them.
    void receiveBatch() REQUIRES(m_loop);

    // Diagnostics (in enginediagnostics.cpp).
    Diagnostics idleDiagnostics(Diagnostics::State state) const;
    void answerDiagnostics() REQUIRES(m_loop);
    void refuseDiagnostics();
    InterfaceDiagnostics targetDiagnostics(const std::string& name, HostId address, HostId netmask,
                                           HostId target) const REQUIRES(m_loop);

    LoopThread m_loop;
    LoopMailbox m_mailbox;
    DiagnosticsDesk m_diagnosticsDesk;  // open while a run is
    // Opened by Open on any thread while no run is, then the loop's alone.
    std::unique_ptr<Transport> m_transport;
    std::atomic<unsigned short> m_port;  // read when a run opens
    unsigned short m_boundPort;          // the port of the open transport
    std::atomic<HostId> m_host;          // written by the loop, read on any thread
    std::atomic<int> m_receiveBuffer;
    std::atomic<int> m_openError;
    std::atomic<unsigned long> m_socketInode;  // of the open socket; 0 while none is open
    SystemClock m_systemClock;
    const Clock* m_clock;   // set only while no run is open
    Observers m_observers;  // changed only while no run is open

    mutable Mutex m_ownLock;
    std::string m_name GUARDED_BY(m_ownLock);
    Status m_status GUARDED_BY(m_ownLock);
    std::vector<HostId> m_otherNetworks GUARDED_BY(m_ownLock);
    std::atomic<unsigned> m_otherNetworksVersion;

    time_t m_lastPing GUARDED_BY(m_loop);
    time_t m_batchSecond GUARDED_BY(m_loop);  // the second of the batch being processed; 0: none
    bool m_announced GUARDED_BY(m_loop);      // the run's first announcement has left
    unsigned m_targetsVersion GUARDED_BY(m_loop);  // of the other networks m_targets holds
    NetworkTargets m_targets GUARDED_BY(m_loop);
    TrafficStats m_traffic GUARDED_BY(m_loop);  // counters for GetDiagnostics
    DatagramSender m_sender GUARDED_BY(m_loop);
    PeerTable m_peers GUARDED_BY(m_loop);
    LineDelivery m_delivery GUARDED_BY(m_loop);
    ReceiveBatch m_received GUARDED_BY(m_loop);
};

}  // namespace zolt
