// The send path alone, on a capturing transport: the "to all" targets, the fan-out to them,
// and send errors reported once per cause.
#include "datagramsender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "networktargets.h"
#include "observers.h"
#include "recorder.h"
#include "testtransport.h"
#include "trafficstats.h"
#include "zolt/datagram.h"
#include "zolt/message.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const zolt::HostId kNetA = 0xC6336401;  // 198.51.100.1
const zolt::HostId kNetB = 0xC63364FF;  // 198.51.100.255
const zolt::HostId kNetC = 0xC0000201;  // 192.0.2.1

// RefreshFrom skips 0 and repeated addresses, keeping first-seen order. Each call replaces the
// whole list (kNetA is gone after the second) and returns only the addresses that were not targets
// before, so an unchanged list returns nothing.
TEST(NetworkTargets, OtherNetworksFollowTheLansOnceEachAndNewOnesAreTold) {
    zolt::NetworkTargets targets;
    EXPECT_THAT(targets.RefreshFrom(nullptr, {kNetA, 0, kNetB, kNetA}), ElementsAre(kNetA, kNetB));
    EXPECT_THAT(targets.Targets(), ElementsAre(kNetA, kNetB));
    EXPECT_THAT(targets.RefreshFrom(nullptr, {kNetB, kNetC}), ElementsAre(kNetC));
    EXPECT_THAT(targets.Targets(), ElementsAre(kNetB, kNetC));
    EXPECT_THAT(targets.RefreshFrom(nullptr, {kNetB, kNetC}), IsEmpty());
}

// Members are constructed in declaration order, and m_sender comes last, so the transport,
// targets, traffic and observers it keeps references to exist before it does.
class SendPath : public testing::Test {
protected:
    SendPath() : m_traffic(16), m_sender(m_transport, m_targets, m_traffic, m_observers) {
        // The recorder is registered under both handler interfaces, so it records connection
        // events as well as data events.
        m_observers.Add(static_cast<zolt::ConnectionHandler*>(&m_events));
        m_observers.Add(static_cast<zolt::ConnectionDataHandler*>(&m_events));
        m_targets.RefreshFrom(nullptr, {kNetA, kNetB});
    }

    // Host 0 asks for a send to all current targets; any other host gets the datagram alone.
    bool Send(zolt::HostId host) {
        return m_sender.Send(*zolt::FramePacket(zolt::Message("x"), host), host);
    }
    std::vector<zolt::HostId> SentTo() const {
        std::vector<zolt::HostId> addresses;
        for (const auto& sent : m_transport.Captured()) {
            addresses.push_back(sent.address);
        }
        return addresses;
    }

    TestTransport m_transport;
    zolt::NetworkTargets m_targets;
    zolt::TrafficStats m_traffic;
    zolt::Observers m_observers;
    Recorder m_events;
    zolt::DatagramSender m_sender;
};

// Without Capture() the test transport is closed, so CanSend is false and a send produces no
// event.
TEST_F(SendPath, NothingLeavesAClosedTransport) {
    EXPECT_FALSE(m_sender.CanSend());
    EXPECT_FALSE(Send(0));
    EXPECT_THAT(m_events.Lines(), IsEmpty());
}

// Send(0) reaches kNetA and kNetB, and Send(kNetC) reaches kNetC alone, an address outside the
// targets. SendData is reported once per Send call, not once per target reached.
TEST_F(SendPath, ToAllGoesToEveryTargetAndIsShownOnce) {
    m_transport.Capture();
    EXPECT_TRUE(Send(0));
    EXPECT_TRUE(Send(kNetC));
    EXPECT_THAT(SentTo(), ElementsAre(kNetA, kNetB, kNetC));
    EXPECT_EQ(m_events.LinesStartingWith("SendData").size(), 2u);
}

// One report per cause while it lasts: a new error, or the same after a success, is new.
TEST_F(SendPath, ASendErrorIsReportedOncePerCause) {
    // Traced: ENETUNREACH to A is reported while B takes the datagram, so Send(0) still succeeds.
    // The same error again is not reported. EPERM is a new cause and is reported. Error 0 is a
    // success that resets A. A's EPERM after that success is reported again, alongside B's first
    // EPERM, giving four reports in all.
    m_transport.Capture();
    m_transport.FailSendsTo(kNetA, ENETUNREACH);
    EXPECT_TRUE(Send(0)) << "one target took it";
    EXPECT_FALSE(Send(kNetA));
    m_transport.FailSendsTo(kNetA, EPERM);
    EXPECT_FALSE(Send(kNetA));
    m_transport.FailSendsTo(kNetA, 0);
    EXPECT_TRUE(Send(kNetA));
    m_transport.FailSendsTo(kNetA, EPERM);
    m_transport.FailSendsTo(kNetB, EPERM);
    EXPECT_FALSE(Send(0)) << "no target took it";
    const std::string a = "SendError " + Ip(kNetA) + " ";
    const std::string b = "SendError " + Ip(kNetB) + " ";
    EXPECT_THAT(m_events.LinesStartingWith("SendError"),
                ElementsAre(a + std::to_string(ENETUNREACH), a + std::to_string(EPERM),
                            a + std::to_string(EPERM), b + std::to_string(EPERM)));
}

}  // namespace
