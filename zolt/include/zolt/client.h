#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zolt/chatline.h"
#include "zolt/clock.h"
#include "zolt/command.h"
#include "zolt/commandhandler.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/connectionhandler.h"
#include "zolt/defs.h"
#include "zolt/deliveryhandler.h"
#include "zolt/diagnostics.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/messagehandler.h"
#include "zolt/packet.h"
#include "zolt/rawpacket.h"
#include "zolt/status.h"
#include "zolt/statushandler.h"
#include "zolt/transport.h"

namespace zolt {

class Engine;

// The whole protocol behaviour of one participant: owns its transport (a UDP socket unless
// given another), announces the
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
    // With a transport of the caller's (a UdpTransport inside a decorator, say) instead of
    // a plain UdpTransport.
    Client(const std::string& name, const Status& status, unsigned short port,
           std::unique_ptr<Transport> transport);
    virtual ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    unsigned short GetPort() const;
    // Takes effect at the next Open.
    void SetPort(unsigned short port);
    std::string GetName() const;
    // Goes into every INIT sent after the change.
    void SetName(const std::string& name);
    Status GetStatus() const;
    // Stores the status and, while running, broadcasts it; statuses leave in the order set.
    void SetStatus(const Status& status);
    // Addresses beyond the local LANs (directed broadcasts of other subnets, single hosts)
    // that every "to all" datagram also goes to. New ones are announced on at once.
    void SetOtherNetworks(const std::vector<HostId>& addresses);
    std::vector<HostId> GetOtherNetworks() const;
    // True from a successful Open until Disconnect is asked for or the run ends.
    bool IsConnected() const;
    // This host's own address, learned when its first own INIT comes back; 0 until then.
    HostId GetHost() const;
    // The socket's receive buffer as the system granted it, in bytes; 0 before the first
    // Open.
    int GetReceiveBufferSize() const;

    // The time source of keep-alive and expiry; set only while no run is open. The clock
    // must outlive the engine.
    void SetClock(const Clock& clock);

    // Opens and binds the socket and starts a run: from now on a Disconnect is never lost.
    // False (nothing open, no observer told) when the name is empty, a run is already open
    // or the socket cannot be set up.
    bool Open();
    // Why the last Open failed to set up the socket: the system's error number (EADDRINUSE:
    // another program has the port); 0 when it did not fail there.
    int GetOpenError() const;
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
    static constexpr int AskBeforeExpiry = 65;
    // Peers listed at most, announced and unannounced each: a sender beyond it is answered
    // but not kept, and an announcement beyond it is counted (Diagnostics::PeersNotListed).
    static constexpr size_t MaxListedPeers = 4096;
    static constexpr size_t MaxUnannounced = 4096;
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
    // Every datagram to one address passes here on the loop's thread: 0, or the system's
    // error number. Kept for subclasses written before transports could be decorated; new
    // code wraps the transport in a TransportDecorator instead.
    virtual int transmit(const RawPacket& datagram, HostId address);

private:
    class TransmitHook;

    TransmitHook* m_hook;  // the engine's transport, owned by m_engine
    std::unique_ptr<Engine> m_engine;
};

}  // namespace zolt
