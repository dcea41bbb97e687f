#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "datagramsender.h"
#include "observers.h"
#include "peertable.h"
#include "retryqueue.h"
#include "seenlines.h"
#include "zolt/chatline.h"
#include "zolt/command.h"
#include "zolt/defs.h"

namespace zolt {

// Chat lines with receipts: asks each new peer what it can do, sends a line to a peer that
// takes receipts as numbered chat-line records sent again until receipted (and as plain
// MESSAGE datagrams to any other), receipts every record it receives, drops repeats, and
// tells the delivery observers what became of each record.
class LineDelivery {
public:
    typedef std::chrono::steady_clock::time_point TimePoint;

    LineDelivery(PeerTable& peers, DatagramSender& sender, const Observers& observers,
                 size_t maxOutstanding, size_t seenPerHost, size_t seenHosts);

    // Cuts body into parts and sends them in order; empty when nothing can be sent.
    std::vector<SentPart> SendLine(const std::string& body, HostId host, TimePoint now);
    // Asks a listed host what it can do; a query still waiting is replaced.
    void QueryCapabilities(HostId host, TimePoint now);

    // A chat-line record (a line, or the receipt of one of ours) from host.
    void HandleChatLine(HostId host, const Command& command);
    // A capability query or answer from host.
    void HandleCapabilities(HostId host, const Command& command);

    // Sends again what is due; gives up what has waited too long.
    void ProcessRetries(TimePoint now);
    std::optional<TimePoint> NextRetry() const { return m_outstanding.NextDue(); }
    // Reports the lines waiting for host's receipts as not delivered and stops asking it.
    void DropHost(HostId host);
    void DropAll();
    size_t Outstanding(HostId host) const { return m_outstanding.CountFor(host, RetryQueue::Line); }

private:
    SentPart sendRecordPart(const std::string& body, HostId host, TimePoint now);
    SentPart sendMessagePart(const std::string& body, HostId host);
    void sendCapabilities(HostId host, const Command& query);
    void sendReceipt(HostId host, const Command& line);
    void markCapable(HostId host, const Command& command);
    LineId nextId();

    PeerTable& m_peers;
    DatagramSender& m_sender;
    const Observers& m_observers;
    RetryQueue m_outstanding;  // chat-line parts and capability queries awaiting answers
    SeenLines m_seen;          // chat-line ids received, to drop repeats
    LineId m_nextId;           // of chat-line parts and capability queries
};

}  // namespace zolt
