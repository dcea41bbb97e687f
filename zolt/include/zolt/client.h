#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "zolt/addresswatch.h"
#include "zolt/clock.h"
#include "zolt/commandhandler.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/connectionhandler.h"
#include "zolt/defs.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/hostlist.h"
#include "zolt/messagehandler.h"
#include "zolt/packet.h"
#include "zolt/socket.h"
#include "zolt/status.h"
#include "zolt/statushandler.h"
#include "zolt/wakeup.h"

namespace zolt {

// The whole protocol behaviour of one participant: owns the UDP socket, announces the
// local user, answers announcements, keeps the live peer list with keep-alive pings and
// expiry, sends records to one peer or all, and reports everything to its observers.
//
// Threads: Connect() runs the receive loop on the calling thread (the loop's thread) until
// Disconnect(). Send, SetStatus and Disconnect may be called from any thread; observers
// are registered and removed only while the loop is not running.
class Client {
public:
    explicit Client(unsigned short port);
    Client(const std::string& name, const Status& status, unsigned short port);
    virtual ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    unsigned short GetPort() const { return m_port; }
    // Takes effect at the next Connect.
    void SetPort(unsigned short port) { m_port = port; }
    std::string GetName() const;
    // Goes into every INIT sent after the change.
    void SetName(const std::string& name);
    // A copy: the loop may read the status while another thread replaces it.
    Status GetStatus() const;
    // Stores the status and, while running, broadcasts it. Own status datagrams leave in
    // the order their statuses were set, so an observer's HandleSendData must not call it.
    void SetStatus(const Status& status);
    bool IsConnected() const { return !m_cancel; }
    // This host's own address, learned when its first own INIT comes back; 0 until then.
    HostId GetHost() const { return m_host; }

    // The time source of keep-alive and expiry; set only while the loop is not running.
    // The clock must outlive the engine.
    void SetClock(const Clock& clock) { m_clock = &clock; }

    // Joins the network and runs the receive loop until Disconnect(); false when the name
    // is empty or the socket cannot be set up, true once the loop has run and ended.
    bool Connect();
    // Stops the loop and broadcasts BYE; from any thread, also while not running.
    void Disconnect();

    // Each returns true when the datagram was handed to the socket. host 0: all peers.
    bool Send(const Packet& packet, HostId host);
    bool Send(int type, const unsigned char* data, size_t size, HostId host);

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

protected:
    // The steps of the loop; all run on the loop's thread.
    bool recv();
    void processPing();
    void handleConnect();
    void handleDisconnect(DisconnectionReason reason);
    void handleRecvData(const SockAddr& from, const unsigned char* buf, size_t size);
    void handleSendData(HostId host, const unsigned char* data, size_t size);
    void handleInit(HostId host, const PacketData* data, size_t size, unsigned flags);
    void handleBye(HostId host);
    void handlePing(HostId host);
    void handleStatus(HostId host, const PacketData* data, size_t size);
    void handleMessage(HostId host, const PacketData* data, size_t size);
    void handleCommand(HostId host, const PacketData* data, size_t size);

    // Whole seconds of the clock, as the keep-alive and expiry rules count them.
    time_t now() const;
    const HostList& hostList() const { return m_hostList; }
    SOCKET socketDescriptor() const { return m_socket.sock(); }

private:
    bool Init();
    bool SendInit(HostId host);
    bool sendOwnStatus(HostId host);
    bool DoSend(const unsigned char* data, size_t size, HostId host);
    void closeSocket();
    bool isOwnDatagram(const SockAddr& from) const;
    void refreshOwnAddresses();
    void watchOwnAddresses();
    int millisecondsUntilNextStep() const;
    // Blocks until a datagram or a wake-up arrives, or timeoutMs passes; true when the
    // stop request was signalled.
    bool waitForActivity(int timeoutMs, bool& readable);
    // Takes the waiting datagrams (a bounded number) from the socket and processes them.
    void receiveBatch();

    SockUDP m_socket;                        // opened and closed on the loop's thread only
    mutable std::shared_mutex m_socketLock;  // sends hold it shared, open and close unique
    std::atomic<unsigned short> m_port;      // read by senders on any thread
    unsigned short m_boundPort;              // the port of the open socket; loop's thread only
    std::atomic<HostId> m_host;              // written by the loop, read on any thread
    mutable std::mutex m_ownLock;            // guards m_name and m_status
    std::mutex m_statusSendLock;             // orders the own status's sends across threads
    std::string m_name;
    Status m_status;
    time_t m_lastPing;                     // loop's thread only
    std::atomic<bool> m_cancel;            // the stop flag, set from any thread
    HostList m_hostList;                   // loop's thread only
    std::vector<uint32_t> m_ownAddresses;  // this host's IPv4 addresses; loop's thread only
    bool m_ownAddressesKnown;              // m_ownAddresses has been read; loop's thread only
    AddressWatch m_addressWatch;           // tells the loop when m_ownAddresses goes stale
    Wakeup m_wakeup;                       // Disconnect() wakes the blocked loop with it
    SystemClock m_systemClock;
    const Clock* m_clock;

    std::vector<ConnectionHandler*> m_conhandlers;
    std::vector<HostConnectionHandler*> m_hostconhandlers;
    std::vector<ConnectionDataHandler*> m_condatahandlers;
    std::vector<StatusHandler*> m_statushandlers;
    std::vector<MessageHandler*> m_messagehandlers;
    std::vector<CommandHandler*> m_commandhandlers;
};

}  // namespace zolt
