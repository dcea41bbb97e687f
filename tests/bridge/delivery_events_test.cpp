// Delivery reports crossing the bridge: each becomes an event that carries its peer and line
// id to the window, in the engine's order, and counts as one of the "others" of a pending
// batch, never as a chat line. No sockets are opened for traffic; nothing is sent.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>

#include <memory>
#include <string>
#include <vector>

#include "pendingevents.h"
#include "zolt/message.h"
#include "zoltclient.h"
#include "zoltevent.h"

namespace {

const zolt::HostId kPeer = 0x0A630002;  // 10.99.0.2

// Stands in for the main window: takes the bridge's batches when woken and keeps the
// delivery events as lines such as "delivered 10.99.0.2 7".
class DeliverySink : public wxEvtHandler {
public:
    explicit DeliverySink(vemba::ZoltClient& client) {
        Bind(vemba::EVT_ZOLT_PENDING,
             [&client, this](vemba::ZoltEvent&) { client.DeliverPending(*this); });
        Bind(vemba::EVT_ZOLT_LINE_DELIVERED,
             [this](vemba::ZoltEvent& event) { Keep("delivered", event); });
        Bind(vemba::EVT_ZOLT_LINE_NOT_DELIVERED,
             [this](vemba::ZoltEvent& event) { Keep("not delivered", event); });
        Bind(vemba::EVT_ZOLT_MESSAGE, [this](vemba::ZoltEvent& event) {
            lines.push_back("message " + event.GetMessage().GetBody());
        });
    }

    std::vector<std::string> lines;

private:
    void Keep(const std::string& what, const vemba::ZoltEvent& event) {
        lines.push_back(what + " " + zolt::HostIdToString(event.GetHost()) + " " +
                        std::to_string(event.GetLineId()));
    }
};

void ProcessPendingEvents() {
    wxAppConsole* toolkit = wxAppConsole::GetInstance();
    while (toolkit->HasPendingEvents()) {
        toolkit->ProcessPendingEvents();
    }
}

TEST(DeliveryEvents, ReachTheWindowWithPeerAndLineIdInOrder) {
    vemba::ZoltClient client;
    DeliverySink sink(client);
    client.SetEvtHandler(&sink);
    client.HandleLineDelivered(kPeer, 7);
    client.HandleMessage(kPeer, zolt::Message("between"));
    client.HandleLineNotDelivered(kPeer, 0xFFFFFFFFu);
    ProcessPendingEvents();
    client.SetEvtHandler(nullptr);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"delivered 10.99.0.2 7", "message between",
                                                    "not delivered 10.99.0.2 4294967295"}));
}

TEST(DeliveryEvents, ACopyKeepsTheLineId) {
    vemba::ZoltEvent event(vemba::EVT_ZOLT_LINE_DELIVERED);
    event.SetHost(kPeer);
    event.SetLineId(123456789u);
    std::unique_ptr<wxEvent> copy(event.Clone());
    const auto& same = static_cast<const vemba::ZoltEvent&>(*copy);
    EXPECT_EQ(same.GetLineId(), 123456789u);
    EXPECT_EQ(same.GetHost(), kPeer);
    EXPECT_EQ(vemba::ZoltEvent().GetLineId(), 0u);
}

TEST(DeliveryEvents, CountAmongTheOthersOfABatch) {
    vemba::PendingEvents::Limits limits;
    limits.lines = 1;
    limits.others = 2;
    vemba::PendingEvents pending(limits);
    auto make = [](wxEventType type, zolt::LineId id) {
        auto event = std::make_unique<vemba::ZoltEvent>(type);
        event->SetHost(kPeer);
        event->SetLineId(id);
        return event;
    };
    pending.Add(make(vemba::EVT_ZOLT_MESSAGE, 0));
    pending.Add(make(vemba::EVT_ZOLT_LINE_DELIVERED, 1));
    pending.Add(make(vemba::EVT_ZOLT_LINE_NOT_DELIVERED, 2));
    pending.Add(make(vemba::EVT_ZOLT_LINE_DELIVERED, 3));
    const vemba::PendingEvents::Batch batch = pending.Take();
    ASSERT_EQ(batch.events.size(), 3u);
    EXPECT_EQ(batch.events[1]->GetLineId(), 1u);
    EXPECT_EQ(batch.events[2]->GetLineId(), 2u);
    EXPECT_EQ(batch.othersDropped, 1u);
    EXPECT_TRUE(batch.linesDropped.empty());
}

}  // namespace
