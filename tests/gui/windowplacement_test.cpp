// The main window opens where the user left it, under a window manager (openbox), unless
// that place is off the displays; the stored place does not creep from run to run.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app.h"
#include "frame.h"
#include "guitest.h"
#include "windowplacement.h"

namespace {

using namespace std::chrono_literals;

std::string Text(const wxPoint& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

bool Near(const wxPoint& a, const wxPoint& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}

class WindowPlacementTest : public testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override {
        if (m_frame) guitest::DestroyNow(m_frame);
        forget();
    }

    wxConfigBase& config() { return *wxGetApp().m_config; }
    void forget() { config().DeleteGroup("/MainWindow"); }
    void store(const wxPoint& p) { vemba::WindowPlacement::Write(config(), p); }
    wxPoint stored() {
        return wxPoint(static_cast<int>(config().ReadLong("/MainWindow/Position/x", -1)),
                       static_cast<int>(config().ReadLong("/MainWindow/Position/y", -1)));
    }

    // Opens the main window as the program does and lets the window manager place it.
    testing::AssertionResult open() {
        m_frame = new vemba::Frame(nullptr, guitest::AppServices());
        m_frame->Show(true);
        const testing::AssertionResult shown = guitest::WaitFor(
            "the main window to be shown", [this] { return m_frame->IsShownOnScreen(); });
        // The window manager's placement and any request that follows it.
        guitest::Flush(300ms);
        return shown;
    }
    void close() {
        guitest::DestroyNow(m_frame);
        m_frame = nullptr;
    }

    vemba::Frame* m_frame = nullptr;
};

TEST_F(WindowPlacementTest, TheStoredPositionIsWhereTheWindowOpens) {
    for (const wxPoint& asked : {wxPoint(300, 200), wxPoint(37, 41), wxPoint(900, 500)}) {
        SCOPED_TRACE("asked " + Text(asked));
        store(asked);
        ASSERT_TRUE(open());
        EXPECT_TRUE(guitest::WaitFor("the window at the stored position",
                                     [&] { return Near(m_frame->GetScreenPosition(), asked); }))
            << "at " << Text(m_frame->GetScreenPosition());
        close();
    }
}

// Off every display, or mostly off them (the 1280x1024 screen), the stored position is not
// asked for: the window manager places the window, wholly on the screen.
TEST_F(WindowPlacementTest, APositionOffTheDisplaysFallsBackToTheDefaultPlace) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    for (const wxPoint& asked :
         {wxPoint(5000, 5000), wxPoint(-3000, 100), wxPoint(-150, 300), wxPoint(1200, 1000)}) {
        SCOPED_TRACE("asked " + Text(asked));
        store(asked);
        EXPECT_EQ(vemba::WindowPlacement::Read(config(), wxSize(200, 400)), wxDefaultPosition);
        ASSERT_TRUE(open());
        const wxRect placed = m_frame->GetScreenRect();
        EXPECT_TRUE(screen.Contains(placed)) << "at " << Text(placed.GetPosition()) << " size "
                                             << placed.width << "x" << placed.height;
        close();
    }
}

// Saving what the window reports and asking for it next time gives the same place, however
// many times: no creeping by the size of the window manager's decorations.
TEST_F(WindowPlacementTest, SavingAndRestoringDoesNotDrift) {
    const wxPoint first(420, 310);
    store(first);
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(open());
        EXPECT_TRUE(guitest::WaitFor("the window at the stored position",
                                     [&] { return Near(m_frame->GetScreenPosition(), first); }))
            << "at " << Text(m_frame->GetScreenPosition());
        close();
        EXPECT_EQ(stored(), first);
    }
}

TEST(WindowPlacementArea, IsOnTheDisplaysWhenItsCornerAndMostOfItAre) {
    struct Case {
        wxRect area;
        bool on;
    };
    for (const Case& c :
         {Case{wxRect(0, 0, 200, 400), true}, Case{wxRect(1080, 624, 200, 400), true},
          Case{wxRect(1180, 100, 200, 400), true}, Case{wxRect(1181, 100, 200, 400), false},
          Case{wxRect(1200, 1000, 200, 400), false}, Case{wxRect(-1, 0, 200, 400), false},
          Case{wxRect(5000, 5000, 200, 400), false}}) {
        EXPECT_EQ(vemba::WindowPlacement::OnDisplays(c.area), c.on)
            << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height;
    }
}

}  // namespace
