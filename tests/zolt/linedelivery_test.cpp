// Chat lines with receipts alone, on a capturing transport and a manual clock: what goes to
// a peer that takes receipts and to one that does not, receipts, repeats and retries.
#include "linedelivery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "datagramsender.h"
#include "manualclock.h"
#include "networktargets.h"
#include "observers.h"
#include "peertable.h"
#include "recorder.h"
#include "testdatagrams.h"
#include "testtransport.h"
#include "trafficstats.h"
#include "zolt/capabilities.h"
#include "zolt/client.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"

namespace {

using testdatagrams::kPeerA;
using testdatagrams::kPeerB;
using testdatagrams::kStart;
using testing::ElementsAre;
using testing::IsEmpty;

// A LineDelivery is wired to a capturing transport and a peer table with A and B announced. Only A
// has answered the capability query.
class Lines : public testing::Test {
protected:
    Lines()
        : m_clock(kStart),
          m_traffic(16),
          m_sender(m_transport, m_targets, m_traffic, m_observers),
          m_peers(8, 8),
          m_delivery(m_peers, m_sender, m_observers, 4, 8, 8) {
        // Recorder implements both interfaces, and each cast picks the one registered, so the same
        // recorder sees messages and delivery outcomes.
        m_observers.Add(static_cast<zolt::MessageHandler*>(&m_events));
        m_observers.Add(static_cast<zolt::DeliveryHandler*>(&m_events));
        m_transport.Capture();
        m_peers.Announce(kPeerA, "a", kStart);
        m_peers.Announce(kPeerB, "b", kStart);
        // A answers the capability query: it takes lines with receipts.
        unsigned char record[zolt::Capabilities::kSize];
        zolt::Capabilities::Own().Encode(record);
        zolt::Command answer(zolt::Command::Response, 1, zolt::kCapabilitiesCommand);
        answer.SetCommandData(record, sizeof record);
        m_delivery.HandleCapabilities(kPeerA, answer);
        // Whatever handling the capability answer sent is discarded, so every test starts with an
        // empty capture.
        m_transport.ClearCaptured();
    }

    // The type of each captured datagram, and for a COMMAND its command code and type.
    std::vector<std::string> Sent() const {
        std::vector<std::string> kinds;
        for (const auto& sent : m_transport.Captured()) {
            // A non-COMMAND datagram is listed by its number. For example, a plain message gives
            // std::to_string(PACKET_MESSAGE).
            const unsigned type = zolt::PacketTypeOf(sent.bytes.data());
            if (type != zolt::PACKET_COMMAND) {
                kinds.push_back(std::to_string(type));
                continue;
            }
            const zolt::Command command(sent.bytes.data() + zolt::kHeaderSize,
                                        sent.bytes.size() - zolt::kHeaderSize);
            // Any type other than Query, including Response, is labelled "receipt".
            kinds.push_back(
                (command.GetCommand() == zolt::kChatLineCommand ? "line " : "other ") +
                std::string(command.GetType() == zolt::Command::Query ? "query" : "receipt"));
        }
        return kinds;
    }
    // With Response this acts as a receipt for id. With Query it is an incoming line, which the
    // recorder shows as "Message <ip> hi".
    static zolt::Command ChatLine(zolt::Command::Type type, zolt::LineId id) {
        zolt::Command line(type, static_cast<int>(id), zolt::kChatLineCommand);
        line.SetCommandData(reinterpret_cast<const unsigned char*>("hi"), 2);
        return line;
    }

    ManualClock m_clock;
    TestTransport m_transport;
    zolt::NetworkTargets m_targets;
    zolt::TrafficStats m_traffic;
    zolt::Observers m_observers;
    Recorder m_events;
    zolt::DatagramSender m_sender;
    zolt::PeerTable m_peers;
    zolt::LineDelivery m_delivery;
};

TEST_F(Lines, ACapablePeerGetsRecordsAndItsReceiptDelivers) {
    const auto parts = m_delivery.SendLine("hello", kPeerA, m_clock.Steady());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].tracked);
    EXPECT_TRUE(parts[0].sent);
    EXPECT_THAT(Sent(), ElementsAre("line query"));
    EXPECT_EQ(m_delivery.Outstanding(kPeerA), 1u);
    m_delivery.HandleChatLine(kPeerA, ChatLine(zolt::Command::Response, parts[0].id));
    // The repeated receipt checks that a duplicate raises no second Delivered event.
    m_delivery.HandleChatLine(kPeerA, ChatLine(zolt::Command::Response, parts[0].id));
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("Delivered " + Ip(kPeerA) + " " + std::to_string(parts[0].id)));
    EXPECT_EQ(m_delivery.Outstanding(kPeerA), 0u);
}

TEST_F(Lines, AnyOtherPeerGetsPlainMessagesUntracked) {
    const auto parts = m_delivery.SendLine("hello", kPeerB, m_clock.Steady());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_FALSE(parts[0].tracked);
    EXPECT_THAT(Sent(), ElementsAre(std::to_string(zolt::PACKET_MESSAGE)));
    EXPECT_EQ(m_delivery.Outstanding(kPeerB), 0u);
}

// Every copy is receipted, since the receipt of an earlier one may be what was lost; the
// observers see the line once.
TEST_F(Lines, ARepeatIsReceiptedButShownOnce) {
    // B is not marked as taking receipts, yet a line it sends still gets a receipt each time.
    m_delivery.HandleChatLine(kPeerB, ChatLine(zolt::Command::Query, 7));
    m_delivery.HandleChatLine(kPeerB, ChatLine(zolt::Command::Query, 7));
    EXPECT_THAT(m_events.Lines(), ElementsAre("Message " + Ip(kPeerB) + " hi"));
    EXPECT_THAT(Sent(), ElementsAre("line receipt", "line receipt"));
}

TEST_F(Lines, AnUnreceiptedRecordIsSentAgainThenGivenUp) {
    const auto parts = m_delivery.SendLine("hello", kPeerA, m_clock.Steady());
    ASSERT_EQ(parts.size(), 1u);
    const auto sentAt = m_clock.Steady();
    // The first retry is due one second after sending.
    EXPECT_EQ(m_delivery.NextRetry(), sentAt + std::chrono::seconds(1));
    for (const int second : {1, 2, 4}) {
        // Processing at 1, 2 and 4 seconds after sending gives three resends, so four queries are
        // captured. The pass at 8 seconds gives up.
        m_delivery.ProcessRetries(sentAt + std::chrono::seconds(second));
    }
    EXPECT_THAT(Sent(), ElementsAre("line query", "line query", "line query", "line query"));
    // A resend carries the same bytes as the first copy, and so the same id.
    EXPECT_EQ(m_transport.Captured()[3].bytes, m_transport.Captured()[0].bytes);
    EXPECT_THAT(m_events.Lines(), IsEmpty());
    m_delivery.ProcessRetries(sentAt + std::chrono::seconds(8));
    EXPECT_THAT(m_events.Lines(),
                ElementsAre("NotDelivered " + Ip(kPeerA) + " " + std::to_string(parts[0].id)));
    EXPECT_FALSE(m_delivery.NextRetry().has_value());
}

TEST_F(Lines, AGonePeersLinesAreNotDeliveredAndAFullQueueRefusesAtOnce) {
    std::vector<zolt::LineId> ids;
    for (int i = 0; i < 5; ++i) {
        // at(0) relies on a refused line still coming back with one part and an id.
        ids.push_back(m_delivery.SendLine("x", kPeerA, m_clock.Steady()).at(0).id);
    }
    // Room for four: the fifth is reported at once and never sent.
    EXPECT_EQ(Sent().size(), 4u);
    ASSERT_EQ(m_events.Lines().size(), 1u);
    EXPECT_EQ(m_events.Lines()[0], "NotDelivered " + Ip(kPeerA) + " " + std::to_string(ids[4]));
    m_delivery.DropHost(kPeerA);
    // DropHost reports the four outstanding lines. Together with the earlier refusal, that makes
    // five NotDelivered events.
    EXPECT_EQ(m_events.LinesStartingWith("NotDelivered").size(), 5u);
    EXPECT_EQ(m_delivery.Outstanding(kPeerA), 0u);
}

}  // namespace
