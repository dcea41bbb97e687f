#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "zolt/defs.h"

namespace zolt {

// Datagrams counted by packet type: one slot per known type (INIT to COMMAND), the last
// for any other type byte.
struct TypeCounts {
    static constexpr size_t kKnownTypes = 6;
    std::array<uint64_t, kKnownTypes + 1> Count{};

    void Add(unsigned type) { ++Count[type < kKnownTypes ? type : kKnownTypes]; }
    uint64_t Total() const;
};

// One LAN that announcements go to.
struct InterfaceDiagnostics {
    std::string Name;  // "eth0"
    HostId Address{};  // ours on it
    HostId Netmask{};
    HostId Broadcast{};   // where "to all" datagrams go
    bool Sent{};          // anything was sent there this run
    int LastSendError{};  // of the last send there: 0 = it left, else the system's error number
};

// One peer that announced itself.
struct PeerDiagnostics {
    HostId Address{};
    std::string Nick;
    int Presence{};      // the type of its last STATUS (Status::Type); 0 when none came
    bool Asked{};        // it fell silent and was asked to announce itself again
    time_t FirstSeen{};  // the first datagram of this run from it
    time_t LastHeard{};  // the last datagram from it
    uint64_t Datagrams{};
    bool Capable{};                // answered the capability query: takes lines with receipts
    size_t ReceiptsOutstanding{};  // chat-line parts sent to it and not receipted yet
};

// A sender heard from that is not listed (it never announced itself, or its announcement
// was lost).
struct UnlistedSender {
    HostId Address{};
    time_t LastHeard{};
    time_t LastAsked{};  // when it was last asked to announce itself; 0: never
    uint64_t Datagrams{};
};

// What one engine can tell about its network, taken at one moment on its loop's thread.
struct Diagnostics {
    enum State {
        Idle,     // no run is open: only the settings and the last open error are known
        Running,  // a complete snapshot of the running engine
        Busy,     // a run is open but its loop did not answer in time: try again
    };

    State RunState = Idle;
    std::string Nick;
    unsigned short Port = 0;
    int OpenError = 0;  // why the last open failed (errno; EADDRINUSE: port taken); 0: it did not
    int ReceiveBuffer = 0;          // bytes granted by the system for the socket's receive queue
    unsigned long SocketInode = 0;  // of the open socket, as /proc/net/udp lists it; 0: none
    time_t Now = 0;                 // the engine clock's second of the snapshot
    time_t RunStarted = 0;
    time_t LastHeardAny = 0;  // the last datagram from anyone but ourselves; 0: none this run

    std::vector<InterfaceDiagnostics> Interfaces;
    // Further "to all" destinations set by the user, with the results of sends there.
    std::vector<InterfaceDiagnostics> OtherNetworks;
    TypeCounts In;   // valid datagrams from others
    TypeCounts Out;  // datagrams handed to the socket, per destination
    uint64_t SendFailures = 0;
    uint64_t Invalid = 0;  // dropped: not a datagram of ours, or cut short
    // Announcements not listed this run because Client::MaxListedPeers peers were listed:
    // their senders were answered but appear in no peer list.
    uint64_t PeersNotListed = 0;
    std::vector<PeerDiagnostics> Peers;    // ascending address
    std::vector<UnlistedSender> Unlisted;  // heard within the last PingTimeout seconds
};

}  // namespace zolt
