/*
 * Sends chat lines and receives them with receipts. SendLine cuts a line into parts; a peer marked
 * capable gets each part as a numbered chat-line query, held in the retry queue until its receipt
 * answers it, while any other peer gets untracked MESSAGE datagrams. Capability queries share the
 * same id counter and queue, and any capability query or answer offering receipts marks its sender
 * capable. Incoming chat lines reach the message observers once per id but are receipted every
 * time, and ProcessRetries, DropHost and DropAll report parts that never got a receipt to the
 * delivery observers.
 */
#include "linedelivery.h"

#include <random>

#include "splitline.h"
#include "zolt/capabilities.h"
#include "zolt/client.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/message.h"

namespace zolt {

LineDelivery::LineDelivery(PeerTable& peers, DatagramSender& sender, const Observers& observers,
                           size_t maxOutstanding, size_t seenPerHost, size_t seenHosts)
    : m_peers(peers),
      m_sender(sender),
      m_observers(observers),
      m_outstanding(maxOutstanding),
      m_seen(seenPerHost, seenHosts),
      m_nextId(std::random_device()()) {}

std::vector<SentPart> LineDelivery::SendLine(const std::string& body, HostId host, TimePoint now) {
    std::vector<SentPart> parts;
    // When nothing can be sent, no part is cut or numbered and the caller gets an empty list.
    if (!m_sender.CanSend()) {
        return parts;
    }
    const bool tracked = m_peers.IsCapable(host);
    // A capable peer's parts are cut to MaxRecordPart and other peers' to MaxMessagePart; the
    // choice is made once per line, so all its parts travel the same way.
    for (const std::string& piece :
         SplitLine(body, tracked ? Client::MaxRecordPart : Client::MaxMessagePart)) {
        parts.push_back(tracked ? sendRecordPart(piece, host, now) : sendMessagePart(piece, host));
    }
    return parts;
}

SentPart LineDelivery::sendRecordPart(const std::string& body, HostId host, TimePoint now) {
    SentPart part{nextId(), body, true, false};
    // With the queue full the part still gets an id but is never sent; it is reported not
    // delivered at once and returned with sent false.
    if (m_outstanding.Full()) {
        m_observers.Notify(&DeliveryHandler::HandleLineNotDelivered, host, part.id);
        return part;
    }
    // The part id travels as the command id and comes back in the receipt, which HandleChatLine
    // matches against the queue.
    Command record(Command::Query, static_cast<int>(part.id), kChatLineCommand);
    record.SetCommandData(reinterpret_cast<const unsigned char*>(body.data()), body.size());
    auto datagram = FramePacket(record, host);
    part.sent = m_sender.Send(*datagram, host);
    // Queued even when the first send failed, so a retry can still deliver it.
    m_outstanding.Add(RetryQueue::Line, host, part.id, std::move(datagram), now);
    return part;
}

SentPart LineDelivery::sendMessagePart(const std::string& body, HostId host) {
    SentPart part{nextId(), body, false, false};
    part.sent = m_sender.Send(*FramePacket(Message(body), host), host);
    return part;
}

LineId LineDelivery::nextId() {
    // Skips 0 when the counter wraps, because a CapabilityQuery of 0 means no query.
    if (++m_nextId == 0) {
        ++m_nextId;
    }
    return m_nextId;
}

void LineDelivery::QueryCapabilities(HostId host, TimePoint now) {
    HostListItem* peer = m_peers.Find(host);
    if (peer == nullptr) {
        return;
    }
    // An earlier query still waiting for this host is dropped first, so only the newest id is
    // retried and kept in CapabilityQuery.
    m_outstanding.Answer(host, peer->CapabilityQuery, RetryQueue::Query);
    const LineId id = nextId();
    peer->CapabilityQuery = id;
    Command query(Command::Query, static_cast<int>(id), kCapabilitiesCommand);
    unsigned char record[Capabilities::kSize];
    Capabilities::Own().Encode(record);
    query.SetCommandData(record, sizeof record);
    auto datagram = FramePacket(query, host);
    m_sender.Send(*datagram, host);
    m_outstanding.Add(RetryQueue::Query, host, id, std::move(datagram), now);
}

void LineDelivery::HandleChatLine(HostId host, const Command& command) {
    const LineId id = static_cast<LineId>(command.GetID());
    if (command.GetType() == Command::Response) {
        if (m_outstanding.Answer(host, id, RetryQueue::Line)) {
            m_observers.Notify(&DeliveryHandler::HandleLineDelivered, host, id);
        }
        return;
    }
    // A part whose id was already seen from this host is not handed on again; a record with no
    // data arrives as an empty message.
    if (m_seen.FirstTime(host, id)) {
        const auto* body = reinterpret_cast<const char*>(command.GetCommandData());
        const Message message(body == nullptr ? std::string()
                                              : std::string(body, command.GetCommandDataSize()));
        m_observers.Notify(&MessageHandler::HandleMessage, host, message);
    }
    // Only once the observers have the part; and every copy is receipted, since the receipt
    // of an earlier one may be what was lost.
    sendReceipt(host, command);
}

void LineDelivery::HandleCapabilities(HostId host, const Command& command) {
    if (command.GetType() == Command::Query) {
        sendCapabilities(host, command);
    } else {
        // An answer clears the waiting query with its id.
        m_outstanding.Answer(host, static_cast<uint32_t>(command.GetID()), RetryQueue::Query);
    }
    // A query carries its sender's record as well: either way we learn what it can do.
    markCapable(host, command);
}

void LineDelivery::markCapable(HostId host, const Command& command) {
    HostListItem* peer = m_peers.Find(host);
    // Once capable, a peer stays so; hosts not in the table are ignored.
    if (peer == nullptr || peer->Capable) {
        return;
    }
    const Capabilities offered =
        Capabilities::Parse(command.GetCommandData(), command.GetCommandDataSize());
    if (offered.Has(Capabilities::ChatLineReceipts)) {
        peer->Capable = true;
        // Also clears our own pending query, which matters when the peer's query reaches us before
        // its answer does.
        m_outstanding.Answer(host, peer->CapabilityQuery, RetryQueue::Query);
    }
}

void LineDelivery::sendCapabilities(HostId host, const Command& query) {
    Command response(Command::Response, query.GetID(), kCapabilitiesCommand);
    unsigned char record[Capabilities::kSize];
    Capabilities::Own().Encode(record);
    response.SetCommandData(record, sizeof record);
    m_sender.Send(*FramePacket(response, host), host);
}

void LineDelivery::sendReceipt(HostId host, const Command& line) {
    const Command receipt(Command::Response, line.GetID(), kChatLineCommand);
    m_sender.Send(*FramePacket(receipt, host), host);
}

void LineDelivery::ProcessRetries(TimePoint now) {
    RetryQueue::Due due;
    while (m_outstanding.TakeDue(now, due)) {
        // An entry with a datagram is sent again; one without has run out of tries, and only
        // chat-line parts are reported, while an expired capability query just disappears.
        if (due.resend != nullptr) {
            m_sender.Send(*due.resend, due.host);
        } else if (due.kind == RetryQueue::Line) {
            m_observers.Notify(&DeliveryHandler::HandleLineNotDelivered, due.host, due.id);
        }
    }
}

void LineDelivery::DropHost(HostId host) {
    for (const LineId id : m_outstanding.RemoveHost(host)) {
        m_observers.Notify(&DeliveryHandler::HandleLineNotDelivered, host, id);
    }
}

void LineDelivery::DropAll() {
    for (const auto& line : m_outstanding.RemoveAll()) {
        m_observers.Notify(&DeliveryHandler::HandleLineNotDelivered, line.first, line.second);
    }
}

}  // namespace zolt
