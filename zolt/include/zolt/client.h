#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zolt/addresswatch.h"
#include "zolt/asklimiter.h"
#include "zolt/chatline.h"
#include "zolt/clock.h"
#include "zolt/command.h"
#include "zolt/commandhandler.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/connectionhandler.h"
#include "zolt/defs.h"
#include "zolt/deliveryhandler.h"
#include "zolt/diagnostics.h"
#include "zolt/diagnosticsdesk.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/hostlist.h"
#include "zolt/localinterfaces.h"
#include "zolt/loopmailbox.h"
#include "zolt/messagehandler.h"
#include "zolt/mutex.h"
#include "zolt/packet.h"
#include "zolt/rawpacket.h"
#include "zolt/receivebatch.h"
#include "zolt/retryqueue.h"
#include "zolt/seenlines.h"
#include "zolt/socket.h"
#include "zolt/status.h"
#include "zolt/statushandler.h"
#include "zolt/threadannotations.h"
#include "zolt/trafficstats.h"

namespace zolt {

// The whole protocol behaviour of one participant: owns the UDP socket, announces the
// local user on every LAN this host is on, answers announcements, keeps the live peer list
// with keep-alive pings and expiry, sends records to one peer or all, sends chat lines with
// receipts and retries to peers that take them, and reports everything to its observers.
//
// Threads: one thread, the loop's, owns the socket and sends every datagram. Open() may run
// on any thread; Run() then runs the loop on the calling thread until a stop request, and
// that thread owns the socket from then on. Send, SendLine, SetStatus, SetName,
// SetOtherNetworks and Disconnect may be called from any thread: they hand their work to the loop
// through a mailbox and wake it. Every observer call of a run therefore comes from the loop's
// thread, in order, and the run's HandleDisconnect is its last one; BYE is the last datagram a run
// sends. Observers are registered and removed only while no run is open.
class Client {
public:
    explicit Client(unsigned short port);
    Client(const std::string& name, const Status& status, unsigned short port);
    virtual ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    unsigned short GetPort() const { return m_port; }
    // Takes effect at the next Open.
    void SetPort(unsigned short port) { m_port = port; }
    std::string GetName() const EXCLUDES(m_ownLock);
    // Goes into every INIT sent after the change.
    void SetName(const std::string& name) EXCLUDES(m_ownLock);
    Status GetStatus() const EXCLUDES(m_ownLock);
    // Stores the status and, while running, broadcasts it; statuses leave in the order set.
    void SetStatus(const Status& status) EXCLUDES(m_ownLock);
    // Addresses beyond the local LANs (directed broadcasts of other subnets, single hosts)
    // that every "to all" datagram also goes to. New ones are announced on at once.
    void SetOtherNetworks(const std::vector<HostId>& addresses) EXCLUDES(m_ownLock);
    std::vector<HostId> GetOtherNetworks() const EXCLUDES(m_ownLock);
    // True from a successful Open until Disconnect is asked for or the run ends.
    bool IsConnected() const { return m_mailbox.IsAccepting(); }
    // This host's own address, learned when its first own INIT comes back; 0 until then.
    HostId GetHost() const { return m_host; }
    // The socket's receive buffer as the system granted it, in bytes; 0 before the first
    // Open.
    int GetReceiveBufferSize() const { return m_receiveBuffer; }

    // The time source of keep-alive and expiry; set only while no run is open. The clock
    // must outlive the engine.
    void SetClock(const Clock& clock) { m_clock = &clock; }

    // Opens and binds the socket and starts a run: from now on a Disconnect is never lost.
    // False (nothing open, no observer told) when the name is empty, a run is already open
    // or the socket cannot be set up.
    bool Open();
    // Why the last Open failed to set up the socket: the system's error number (EADDRINUSE:
    // another program has the port); 0 when it did not fail there.
    int GetOpenError() const { return m_openError; }
    // Announces and runs the loop on the calling thread until the run is stopped; call once
    // after each successful Open. Ends with exactly one HandleDisconnect.
    void Run();
    // Open() and Run(): false when Open fails, true once the loop has run and ended.
    bool Connect();
    // Asks the run to stop: the loop sends what was handed to it before, then BYE, closes
    // the socket and reports HandleDisconnect(HostQuit). From any thread, at any time;
    // asking again changes nothing. With no run open it reports HandleDisconnect(HostQuit)
    // on the caller's thread and sends nothing.
    void Disconnect();

    // Each returns true when the datagram was handed to the socket (to at least one LAN
    // for host 0, all peers). From another thread than the loop's, the caller waits for the
    // loop to send it.
    bool Send(const Packet& packet, HostId host);
    bool Send(int type, const unsigned char* data, size_t size, HostId host);

    // Sends one chat line (UTF-8) to host, cut into parts at character boundaries and sent
    // in order. To a peer that said it takes chat lines with receipts (it is asked when it
    // is listed) each part goes as a chat-line COMMAND of at most MaxRecordPart bytes, sent
    // again until its receipt comes, and its outcome goes to the DeliveryHandlers; to any
    // other peer, and to all (host 0), as MESSAGE datagrams of at most MaxMessagePart bytes,
    // untracked. Empty when no run accepts work. From another thread than the loop's, the
    // caller waits for the loop to send.
    std::vector<SentPart> SendLine(const std::string& body, HostId host);

    // A snapshot of what the engine knows about its network, for finding out why a peer is
    // not seen. With no run open, an Idle one (settings and the last open error); when the
    // loop does not answer within wait, a Busy one of the same. From any thread; the loop
    // builds it between datagrams, so that nothing is counted or copied unless asked.
    Diagnostics GetDiagnostics(std::chrono::milliseconds wait = std::chrono::seconds(1));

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

    // Silence after which a listed peer is asked to announce itself once before it expires.
    static const int AskBeforeExpiry = 65;
    // Unannounced senders tracked at most; more are answered but not kept.
    static const size_t MaxUnannounced = 4096;
    // The longest part of a line: a MESSAGE payload, and a chat-line COMMAND's data (the
    // payload less the command's 12-byte fixed part).
    static constexpr size_t MaxMessagePart = kMaxDatagramSize - kHeaderSize;
    static constexpr size_t MaxRecordPart = MaxMessagePart - Command::kFixedSize;
    // Parts and capability queries waiting for an answer, at most; a part beyond it is not
    // sent and is reported not delivered at once.
    static constexpr size_t MaxOutstanding = 10000;
    // Received chat-line ids remembered to drop repeats: per sender, and senders.
    static constexpr size_t SeenPerHost = 1024;
    static constexpr size_t SeenHosts = 4096;

protected:
    // The steps of the loop; all run on the loop's thread.
    void processPing();
    void handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size);
    void handleInit(HostId host, const PacketData* data, size_t size, unsigned flags);
    void handleBye(HostId host);
    void handlePing(HostId host);
    void handleStatus(HostId host, const PacketData* data, size_t size);
    void handleMessage(HostId host, const PacketData* data, size_t size);
    void handleCommand(HostId host, const PacketData* data, size_t size);
    // SendLine on the loop's thread.
    std::vector<SentPart> sendLine(const std::string& body, HostId host);
    // Sends again what waits for an answer and is due; gives up what has waited 8 seconds.
    void processRetries();
    // Reads the interfaces again; announces on every LAN that is new since the last time.
    void refreshInterfaces();
    // GetDiagnostics on the loop's thread.
    Diagnostics collectDiagnostics() const;

    // Whole seconds of the clock, as the keep-alive and expiry rules count them.
    time_t now() const;
    // now(), read once per received batch.
    time_t currentSecond() const;
    const HostList& hostList() const { return m_hostList; }
    // "To all" destinations: each LAN's broadcast address, then the other networks.
    const std::vector<HostId>& broadcastTargets() const { return m_targets; }
    SOCKET socketDescriptor() const { return m_socket.sock(); }

    // Whether datagrams can leave: a socket is open.
    virtual bool canTransmit() const;
    // The one place a datagram goes on the wire: 0, or the system's error number.
    virtual int transmit(const RawPacket& datagram, HostId address);

private:
    typedef std::chrono::system_clock::time_point TimePoint;

    bool setUpSocket();
    void closeSocket();
    void loop();
    void finishRun(DisconnectionReason reason);
    void announce(HostId target);
    void serviceMailbox();
    void sendWaiting(std::deque<LoopMailbox::Request> requests);
    void refuseWaiting(std::deque<LoopMailbox::Request> requests);
    bool submit(std::unique_ptr<RawPacket> datagram, HostId host);
    bool onLoopThread() const;
    // Diagnostics (in clientdiagnostics.cpp).
    Diagnostics idleDiagnostics(Diagnostics::State state) const;
    void answerDiagnostics();
    void refuseDiagnostics();
    InterfaceDiagnostics targetDiagnostics(const std::string& name, HostId address, HostId netmask,
                                           HostId target) const;

    bool sendInit(HostId host);
    bool sendOwnStatus(HostId host);
    SentPart sendRecordPart(const std::string& body, HostId host);
    SentPart sendMessagePart(const std::string& body, HostId host);
    bool isCapable(HostId host) const;
    LineId nextId();
    void sendCapabilityQuery(HostId host);
    void sendCapabilities(HostId host, const Command& query);
    void sendReceipt(HostId host, const Command& line);
    void handleChatLine(HostId host, const Command& command);
    void handleCapabilities(HostId host, const Command& command);
    void markCapable(HostId host, const Command& command);
    // Reports the lines waiting for host's receipts as not delivered, and stops asking it.
    void dropOutstanding(HostId host);
    void dropAllOutstanding();
    bool sendDatagram(const RawPacket& datagram, HostId host);
    bool sendToAddress(const RawPacket& datagram, HostId address);
    void noteSendResult(HostId address, int error);
    // Rate-limited: the host sent us something but is not listed.
    void askToAnnounce(HostId host);
    void sendAsk(HostId host);
    void answerAnnouncement(HostId host);
    void sendDueAnswers(TimePoint current);
    void scanPeers(time_t current);
    void trackUnannounced(HostId host);
    void noteDue(time_t due);
    void rebuildTargets();

    bool isOwnDatagram(const SockAddr& from) const;
    int millisecondsUntilNextStep() const;
    int millisecondsUntilRetry() const;
    // Blocks until a datagram, a wake-up or an address change arrives, or timeoutMs
    // passes; true when the socket is readable.
    bool waitForActivity(int timeoutMs);
    // Takes the waiting datagrams (a bounded number) from the socket and processes them.
    void receiveBatch();

    SockUDP m_socket;  // opened by Open, then the loop's thread's alone
    LoopMailbox m_mailbox;
    std::atomic<std::thread::id> m_loopThread;
    std::atomic<unsigned short> m_port;  // read when a run opens
    unsigned short m_boundPort;          // the port of the open socket
    std::atomic<HostId> m_host;          // written by the loop, read on any thread
    std::atomic<int> m_receiveBuffer;
    std::atomic<int> m_openError;
    std::atomic<unsigned long> m_socketInode;  // of the open socket; 0 while none is open
    DiagnosticsDesk m_diagnosticsDesk;         // open while a run is

    mutable Mutex m_ownLock;
    std::string m_name GUARDED_BY(m_ownLock);
    Status m_status GUARDED_BY(m_ownLock);
    std::vector<HostId> m_otherNetworks GUARDED_BY(m_ownLock);
    std::atomic<unsigned> m_otherNetworksVersion;

    // The loop's thread only.
    time_t m_lastPing;
    time_t m_batchSecond;  // the clock's second while a batch is processed; 0 otherwise
    time_t m_lastScan;     // the second of the last peer scan; nothing falls due within one
    time_t m_nextPeerDue;
    HostList m_hostList;
    size_t m_unannounced;
    bool m_announced;  // the run's first announcement has left
    LocalInterfaces m_interfaces;
    std::vector<HostId> m_targets;
    unsigned m_targetsVersion;  // of the other networks that m_targets holds
    AddressWatch m_addressWatch;
    AskLimiter m_askLimiter;
    // A delayed answer to an announcement; query: the capability query goes after it.
    struct PendingAnswer {
        TimePoint due;
        bool query;
    };
    std::map<HostId, PendingAnswer> m_pendingAnswers;
    std::map<HostId, int> m_sendErrors;  // address → the error being reported
    std::minstd_rand m_random;
    ReceiveBatch m_received;   // the loop's receive buffers
    RetryQueue m_outstanding;  // chat-line parts and capability queries awaiting answers
    SeenLines m_seen;          // chat-line ids received, to drop repeats
    TrafficStats m_traffic;    // counters for GetDiagnostics
    LineId m_nextId;           // of chat-line parts and capability queries
    SystemClock m_systemClock;
    const Clock* m_clock;

    std::vector<ConnectionHandler*> m_conhandlers;
    std::vector<HostConnectionHandler*> m_hostconhandlers;
    std::vector<ConnectionDataHandler*> m_condatahandlers;
    std::vector<StatusHandler*> m_statushandlers;
    std::vector<MessageHandler*> m_messagehandlers;
    std::vector<CommandHandler*> m_commandhandlers;
    std::vector<DeliveryHandler*> m_deliveryhandlers;
};

}  // namespace zolt
