/*
 * Tests the hex dump formatter, the packet-type names and the protocol monitor window. The helpers
 * build byte vectors: Bytes counts upward, and Datagram writes an eight-byte header and then
 * letters. Dump and DumpLine format data with the library's own FormatDumpLine, so the expected
 * dump text in the monitor tests comes from the same code as the display. ProtoMonitorTest depends
 * on ProtoMonitor::ms_window being the one open monitor: SetUp requires none, open creates it and
 * finds its text control, and TearDown destroys it and waits until ms_window is null. Tests feed
 * datagrams through AppendIfOpen and check text, colours, scrolling, flood handling and trimming.
 */
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/memconf.h>
#include <wx/regex.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "floodtally.h"
#include "guitest.h"
#include "hexdump.h"
#include "looplatency.h"
#include "protomonitor.h"

using guitest::WaitFor;
using namespace std::chrono_literals;
using vemba::ProtoMonitor;

namespace {

// Headers print it as a dotted address, while host 0 on an outgoing datagram prints as
// 255.255.255.255.
const zolt::HostId Peer = 0x0A630002;  // 10.99.0.2

const wxColour Black(0, 0, 0);
const wxColour Green(0, 255, 0);
const wxColour Red(255, 0, 0);
// Grey is the header colour and also the default style between datagrams.
const wxColour Grey(192, 192, 192);

std::string DumpLine(const std::vector<unsigned char>& data, size_t offset) {
    // The whole fixed buffer is copied, newline included, so each string is exactly DumpLineLength
    // characters, which HexDumpTest expects to be 64.
    char line[vemba::DumpLineLength];
    vemba::FormatDumpLine(data.data(), data.size(), offset, line);
    return std::string(line, sizeof line);
}

std::vector<std::string> Dump(const std::vector<unsigned char>& data) {
    std::vector<std::string> lines;
    // One line per DumpBytesPerLine bytes, so 17 bytes give two lines.
    for (size_t offset = 0; offset < data.size(); offset += vemba::DumpBytesPerLine) {
        lines.push_back(DumpLine(data, offset));
    }
    return lines;
}

std::vector<unsigned char> Bytes(size_t count, unsigned char first = 0) {
    std::vector<unsigned char> data(count);
    // The cast wraps at 256, so Bytes(300) repeats from 0x00 after 0xFF.
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(first + i);
    return data;
}

// A datagram with the given type byte and payload length.
std::vector<unsigned char> Datagram(unsigned char type, size_t payload) {
    // Four magic letters, a fixed byte, the type byte and the payload length low byte first; a
    // payload of 292 gives 0x24 then 0x01.
    std::vector<unsigned char> data = {'Z',
                                       'O',
                                       'L',
                                       'T',
                                       0x01,
                                       type,
                                       static_cast<unsigned char>(payload & 0xFF),
                                       static_cast<unsigned char>(payload >> 8)};
    // Letters keep the character column readable.
    for (size_t i = 0; i < payload; ++i) data.push_back(static_cast<unsigned char>('a' + i % 26));
    return data;
}

// 16 letters fill line one; line two holds the last three bytes.
TEST(HexDumpTest, NineteenByteExample) {
    std::vector<unsigned char> data = Bytes(16, 0x41);
    data.insert(data.end(), {0x0A, 0x7F, 0x20});
    const std::vector<std::string> lines = Dump(data);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0000  4142 4344 4546 4748 494A 4B4C 4D4E 4F50  ABCDEFGHIJKLMNOP\n");
    EXPECT_EQ(lines[1],
              "0010  0A7F 20" + std::string(34, ' ') + ".. " + std::string(13, ' ') + "\n");
    // 6 offset characters + 39 hex + 2 spaces + 16 characters + newline = 64.
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 64u);
}

TEST(HexDumpTest, LineBreaksAtSixteenBytes) {
    EXPECT_EQ(Dump(Bytes(16)).size(), 1u);
    const std::vector<std::string> seventeen = Dump(Bytes(17, 0x30));
    ASSERT_EQ(seventeen.size(), 2u);
    EXPECT_EQ(seventeen[0], "0000  3031 3233 3435 3637 3839 3A3B 3C3D 3E3F  0123456789:;<=>?\n");
    // A lone byte takes 2 hex characters, so 39 spaces bring '@' to column 47.
    EXPECT_EQ(seventeen[1], "0010  40" + std::string(39, ' ') + "@" + std::string(15, ' ') + "\n");
    const std::vector<std::string> big = Dump(Bytes(300));
    // 300 bytes need 19 lines; the last starts at 18 × 16 = 288 = 0x120, and its bytes wrap to 288
    // − 256 = 0x20 onward.
    ASSERT_EQ(big.size(), 19u);
    EXPECT_EQ(big[18].substr(0, 4), "0120");
    EXPECT_EQ(big[18].substr(6, 24), "2021 2223 2425 2627 2829");
}

TEST(HexDumpTest, CharacterColumnShowsPrintableAsciiOnly) {
    const std::vector<std::pair<unsigned char, char>> cases = {
        {0x00, '.'}, {0x09, '.'}, {0x1F, '.'}, {0x20, ' '}, {0x41, 'A'},
        {0x7E, '~'}, {0x7F, '.'}, {0x80, '.'}, {0xC3, '.'}, {0xFF, '.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        const std::string line = DumpLine({c.first}, 0);
        const char hex[] = "0123456789ABCDEF";
        // Columns 6 and 7 hold the first byte's two hex digits, and column 47 holds its character;
        // only 0x20 to 0x7E show as themselves.
        EXPECT_EQ(line[6], hex[c.first >> 4]);
        EXPECT_EQ(line[7], hex[c.first & 0xF]);
        EXPECT_EQ(line[47], c.second);
    }
}

// Offsets beyond four hex digits keep the layout: the column shows their low 16 bits.
TEST(HexDumpTest, LargeOffsetsKeepTheLayout) {
    // 0x10000 + 16 bytes, so the line at offset 0x10000 is full and its offset column shows 0000.
    const std::vector<unsigned char> data(0x10010, 0xAB);
    const std::string line = DumpLine(data, 0x10000);
    EXPECT_EQ(line.substr(0, 6), "0000  ");
    EXPECT_EQ(line.substr(6, 5), "ABAB ");
    EXPECT_EQ(line[63], '\n');
}

TEST(PacketTypeTest, NamesFromTheTypeByte) {
    const std::vector<std::pair<unsigned char, const char*>> cases = {
        {0, "INIT"},    {1, "BYE"}, {2, "PING"}, {3, "STATUS"}, {4, "MESSAGE"},
        {5, "COMMAND"}, {6, ""},    {0x80, ""},  {255, ""},
    };
    for (const auto& c : cases) {
        // A zero-length payload still gives the full eight-byte header.
        const std::vector<unsigned char> data = Datagram(c.first, 0);
        EXPECT_EQ(ProtoMonitor::GetPacketType(data.data(), data.size()), c.second)
            << "type " << static_cast<int>(c.first);
    }
    // Too short to hold a type byte: nothing beyond len is read.
    const unsigned char shortData[5] = {'Z', 'O', 'L', 'T', 1};
    // The type byte is at index 5, so no length up to 5 may yield a name.
    for (unsigned int len = 0; len <= 5; ++len) {
        EXPECT_EQ(ProtoMonitor::GetPacketType(shortData, len), "");
    }
}

// Each test opens the one monitor and leaves none behind.
class ProtoMonitorTest : public testing::Test {
protected:
    // A monitor left open by an earlier test fails here instead of leaking into this one.
    void SetUp() override { ASSERT_EQ(ProtoMonitor::ms_window, nullptr); }
    void TearDown() override {
        ProtoMonitor::DestroyIfOpen();
        EXPECT_TRUE(
            WaitFor("the monitor to be gone", [] { return ProtoMonitor::ms_window == nullptr; }));
    }

    ProtoMonitor* open() {
        // Uses the running application's engine; a second Open returns the monitor already open.
        ProtoMonitor* monitor = ProtoMonitor::Open(nullptr, wxGetApp().m_engine);
        // All text, style and scroll checks read this control.
        m_log = wxDynamicCast(monitor->FindWindow(XRCID("txtMonitor")), wxTextCtrl);
        EXPECT_NE(m_log, nullptr);
        return monitor;
    }

    void append(const std::vector<unsigned char>& data, ProtoMonitor::DataType type,
                zolt::HostId host) {
        // The size is narrowed to unsigned int; every size in these tests fits.
        ProtoMonitor::AppendIfOpen(data.data(), static_cast<unsigned int>(data.size()), type, host);
    }

    std::vector<wxString> lines() const {
        // With '\0' as the escape character nothing is escaped, and the text's final newline
        // yields a trailing empty element, so line counts are one more than the lines written.
        const wxArrayString split = wxSplit(m_log->GetValue(), '\n', '\0');
        return std::vector<wxString>(split.begin(), split.end());
    }

    wxTextAttr styleAt(long position) const {
        wxTextAttr style;
        // A failed lookup reports the position and returns the default style.
        EXPECT_TRUE(m_log->GetStyle(position, style)) << "at " << position;
        return style;
    }

    wxTextCtrl* m_log = nullptr;
};

TEST_F(ProtoMonitorTest, LogsHeaderDumpAndEmptyLine) {
    open();
    std::vector<unsigned char> data = Bytes(16, 0x41);
    data.insert(data.end(), {0x0A, 0x7F, 0x20});
    // This changes 'F' to 0x03, so the dump shows 4503 and '.', and the type byte names STATUS.
    data[5] = 3;  // STATUS
    append(data, ProtoMonitor::Incoming, Peer);
    append(Datagram(0, 2), ProtoMonitor::Outgoing, 0);
    append(Datagram(9, 0), ProtoMonitor::Incoming, Peer);

    const std::vector<wxString> got = lines();
    // 4 lines for the 19-byte datagram, 3 for each 8- or 10-byte one, and the trailing empty
    // element: 4 + 3 + 3 + 1 = 11.
    ASSERT_EQ(got.size(), 11u) << m_log->GetValue();
    // The time comes from %X, which in the C locale is HH:MM:SS.
    const wxRegEx time("^[0-9]{2}:[0-9]{2}:[0-9]{2} ");
    for (size_t header : {0u, 4u, 7u}) {
        EXPECT_TRUE(time.Matches(got[header])) << got[header];
    }
    // Mid(9) skips the eight-character time and its space.
    EXPECT_EQ(got[0].Mid(9), "Incoming data from 10.99.0.2 (packet STATUS):");
    EXPECT_EQ(got[1], "0000  4142 4344 4503 4748 494A 4B4C 4D4E 4F50  ABCDE.GHIJKLMNOP");
    // Equal to DumpLine's text with the newline split off: ".. " plus 13 spaces.
    EXPECT_EQ(got[2], "0010  0A7F 20" + wxString(34, ' ') + ".." + wxString(14, ' '));
    EXPECT_EQ(got[3], "");
    EXPECT_EQ(got[4].Mid(9), "Outgoing data to 255.255.255.255 (packet INIT):");
    EXPECT_EQ(got[5], "0000  5A4F 4C54 0100 0200 6162" + wxString(17, ' ') + "ZOLT....ab" +
                          wxString(6, ' '));
    EXPECT_EQ(got[6], "");
    // Type 9 has no name, so the parentheses stay empty.
    EXPECT_EQ(got[7].Mid(9), "Incoming data from 10.99.0.2 (packet ):");
    EXPECT_EQ(got[8],
              "0000  5A4F 4C54 0109 0000" + wxString(22, ' ') + "ZOLT...." + wxString(8, ' '));
    EXPECT_EQ(got[9], "");
    EXPECT_EQ(got[10], "");
}

// Headers in light grey, incoming dumps in green, outgoing in red, all on black.
TEST_F(ProtoMonitorTest, ColoursOfHeadersAndDumps) {
    ProtoMonitor* monitor = open();
    EXPECT_EQ(m_log->GetBackgroundColour(), Black);
    append(Datagram(4, 20), ProtoMonitor::Incoming, Peer);
    append(Datagram(4, 20), ProtoMonitor::Outgoing, Peer);
    ASSERT_TRUE(guitest::ShowAndFocus(monitor));

    const wxString text = m_log->GetValue();
    const long firstHeader = 0;
    const long firstDump = text.find("0000");
    // Minus 9 steps back over the time to the start of the second header.
    const long secondHeader = text.find("Outgoing") - 9;
    const long secondDump = text.find("0000", secondHeader);
    // A 28-byte datagram takes two 64-character dump lines, so offset 70 falls in the second dump
    // line; 12 past the second header falls inside "Outgoing".
    const std::vector<std::pair<long, wxColour>> cases = {
        {firstHeader + 3, Grey},   {firstDump + 2, Green}, {firstDump + 70, Green},
        {secondHeader + 12, Grey}, {secondDump + 2, Red},  {secondDump + 70, Red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const wxTextAttr style = styleAt(c.first);
        EXPECT_EQ(style.GetTextColour(), c.second);
        // The background is compared only when the returned style carries one.
        if (style.HasBackgroundColour()) {
            EXPECT_EQ(style.GetBackgroundColour(), Black);
        }
    }
    // Between datagrams the default style is light grey again, still on black.
    const wxTextAttr between = m_log->GetDefaultStyle();
    EXPECT_EQ(between.GetTextColour(), Grey);
    EXPECT_EQ(between.GetBackgroundColour(), Black);
    EXPECT_EQ(between.GetFont().GetPointSize(), 9);
}

TEST_F(ProtoMonitorTest, OpeningTwiceKeepsOneMonitorAndItsLog) {
    ProtoMonitor* first = open();
    append(Datagram(2, 0), ProtoMonitor::Incoming, Peer);
    const wxString log = m_log->GetValue();
    ASSERT_FALSE(log.empty());
    // Reopening must neither create a second window nor clear the log.
    EXPECT_EQ(ProtoMonitor::Open(nullptr, wxGetApp().m_engine), first);
    EXPECT_EQ(ProtoMonitor::ms_window, first);
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(m_log->GetValue(), log);
}

// Closing destroys the monitor at the next idle time; traffic meanwhile is dropped and
// the next open starts with an empty log.
TEST_F(ProtoMonitorTest, ClosingDestroysTheMonitorAndItsLog) {
    const std::vector<std::pair<const char*, std::function<void(ProtoMonitor*)>>> closings = {
        {"close box", [](ProtoMonitor* monitor) { monitor->Close(); }},
        {"Close button",
         [](ProtoMonitor* monitor) {
             wxCommandEvent event(wxEVT_BUTTON, wxID_EXIT);
             event.SetEventObject(monitor->FindWindow(wxID_EXIT));
             // The button event is delivered directly to the wxID_EXIT button instead of through a
             // simulated click.
             monitor->FindWindow(wxID_EXIT)->ProcessWindowEvent(event);
         }},
        {"main window going", [](ProtoMonitor*) { ProtoMonitor::DestroyIfOpen(); }},
        {"Escape", [](ProtoMonitor*) { wxUIActionSimulator().Char(WXK_ESCAPE); }},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.first);
        ProtoMonitor* monitor = open();
        ASSERT_TRUE(guitest::ShowAndFocus(monitor));
        append(Datagram(0, 10), ProtoMonitor::Incoming, Peer);
        closing.second(monitor);
        ASSERT_TRUE(
            WaitFor("the monitor to be gone", [] { return ProtoMonitor::ms_window == nullptr; }));
        // With no monitor open this datagram must vanish; the BYE check below proves it never
        // reaches the next log.
        append(Datagram(1, 0), ProtoMonitor::Incoming, Peer);  // dropped

        open();
        EXPECT_TRUE(m_log->IsEmpty());
        append(Datagram(2, 0), ProtoMonitor::Outgoing, 0);
        EXPECT_TRUE(m_log->GetValue().Contains("(packet PING)"));
        EXPECT_FALSE(m_log->GetValue().Contains("BYE"));
        ProtoMonitor::DestroyIfOpen();
        ASSERT_TRUE(
            WaitFor("the monitor to be gone", [] { return ProtoMonitor::ms_window == nullptr; }));
    }
}

TEST_F(ProtoMonitorTest, OpensAtStartupOnlyWhenConfigured) {
    wxMemoryConfig config;
    // An empty config and a false entry both leave the monitor closed; only true opens it and
    // shows it.
    ProtoMonitor::OpenIfConfigured(nullptr, config, wxGetApp().m_engine);
    EXPECT_EQ(ProtoMonitor::ms_window, nullptr);
    config.Write("/ProtoMonitor/OnStartup", false);
    ProtoMonitor::OpenIfConfigured(nullptr, config, wxGetApp().m_engine);
    EXPECT_EQ(ProtoMonitor::ms_window, nullptr);
    config.Write("/ProtoMonitor/OnStartup", true);
    ProtoMonitor::OpenIfConfigured(nullptr, config, wxGetApp().m_engine);
    ASSERT_NE(ProtoMonitor::ms_window, nullptr);
    EXPECT_TRUE(ProtoMonitor::ms_window->IsShown());
}

// The last line stays in view while auto-scroll is on; switching it off stops the
// scrolling, switching it on again scrolls to the end at once.
TEST_F(ProtoMonitorTest, AutoScrollFollowsTheLog) {
    ProtoMonitor* monitor = open();
    ASSERT_TRUE(guitest::ShowAndFocus(monitor));
    auto atEnd = [&] {
        const int range = m_log->GetScrollRange(wxVERTICAL);
        // The view is at the end when the thumb's bottom reaches the scroll range.
        return m_log->GetScrollPos(wxVERTICAL) + m_log->GetScrollThumb(wxVERTICAL) >= range;
    };
    // Waits until the layout has caught up: at the top of a log much longer than the view.
    auto scrollToTop = [&] {
        m_log->SetInsertionPoint(0);
        m_log->ShowPosition(0);
        return WaitFor("the view to be at the top of a long log", [&] {
            // A range over twice the thumb means the log is longer than two views, so being at the
            // top and being at the end can be told apart.
            return m_log->GetScrollPos(wxVERTICAL) == 0 &&
                   m_log->GetScrollRange(wxVERTICAL) > 2 * m_log->GetScrollThumb(wxVERTICAL);
        });
    };
    // Each 48-byte datagram takes five lines; the last line of the log is empty.
    auto drawn = [&](size_t datagrams) { return lines().size() == datagrams * 5 + 1; };
    for (int i = 0; i < 60; ++i) append(Datagram(3, 40), ProtoMonitor::Incoming, Peer);
    EXPECT_TRUE(
        WaitFor("60 datagrams drawn and the view at the end", [&] { return drawn(60) && atEnd(); }))
        << m_log->GetScrollPos(wxVERTICAL) << " of " << m_log->GetScrollRange(wxVERTICAL);

    // A reader scrolled away is brought back to the end by the next datagram.
    ASSERT_TRUE(scrollToTop());
    append(Datagram(3, 40), ProtoMonitor::Incoming, Peer);
    EXPECT_TRUE(WaitFor("the view to reach the end", atEnd));

    wxCheckBox* box = wxDynamicCast(monitor->FindWindow(XRCID("chkAutoScroll")), wxCheckBox);
    ASSERT_NE(box, nullptr);
    auto click = [&](bool checked) {
        // SetValue sends no event, so the checkbox event is built and processed by hand with the
        // new state.
        box->SetValue(checked);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(checked);
        box->ProcessWindowEvent(event);
    };
    click(false);
    ASSERT_TRUE(scrollToTop());
    for (int i = 0; i < 20; ++i) append(Datagram(3, 40), ProtoMonitor::Incoming, Peer);
    // 60 + 1 + 20 datagrams appended so far.
    ASSERT_TRUE(WaitFor("81 datagrams to be drawn", [&] { return drawn(81); }));
    // Handles pending events, so any scrolling they would cause has happened before the position
    // is checked.
    guitest::Flush();
    EXPECT_EQ(m_log->GetScrollPos(wxVERTICAL), 0);

    click(true);
    // No new datagram arrives, so the scroll must come from switching the box back on.
    EXPECT_TRUE(WaitFor("the view to reach the end", atEnd));
}

// Handed 50,000 datagrams at once, the monitor draws what it can, says how many it did
// not show and leaves the event loop answering; the datagrams drawn keep their format.
TEST_F(ProtoMonitorTest, FloodIsSkippedWithOneLineAndTheLoopAnswers) {
    ProtoMonitor* monitor = open();
    ASSERT_TRUE(guitest::ShowAndFocus(monitor));
    const int count = 50000;
    const std::vector<unsigned char> status = Datagram(3, 6);
    const std::vector<unsigned char> init = Datagram(0, 292);
    const auto start = std::chrono::steady_clock::now();
    // 14-byte STATUS and 300-byte INIT datagrams alternate; index 49999 is odd, so the last one is
    // INIT.
    for (int i = 0; i < count; ++i) append(i % 2 ? init : status, ProtoMonitor::Incoming, Peer);
    const auto handedOver = std::chrono::steady_clock::now() - start;
    // How long the event loop takes to answer after the burst.
    const std::chrono::milliseconds answer = guitest::TimeToAnswer();
    std::printf("[   INFO   ] %d datagrams handed over in %.1f ms; loop answered %lld ms later\n",
                count, std::chrono::duration<double, std::milli>(handedOver).count(),
                static_cast<long long>(answer.count()));
    EXPECT_LT(answer, 1s);

    // Every datagram is either drawn or counted.
    FloodTally tally;
    ASSERT_TRUE(WaitFor("every datagram to be drawn or counted",
                        [&] {
                            // Lines containing the incoming header count as drawn datagrams;
                            // FloodTally also adds the not-shown counts, and the poll ends when
                            // the sum reaches count.
                            tally = FloodTally::Of(lines(), [](const wxString& line) {
                                return line.Contains("Incoming data from");
                            });
                            return tally.Total() == static_cast<size_t>(count);
                        }))
        << tally.drawn << " drawn, " << tally.notShown << " not shown";
    // No more than MaxPending may wait to be drawn, so at least count − MaxPending are reported
    // instead.
    EXPECT_GE(tally.notShown, static_cast<size_t>(count - ProtoMonitor::MaxPending));
    EXPECT_GT(tally.drawn, 0u);

    // The last block is the last datagram, as ever: header, dump, empty line.
    const std::vector<wxString> got = lines();
    const std::vector<std::string> dump = Dump(init);
    ASSERT_GE(got.size(), dump.size() + 3);
    // A 300-byte INIT takes 19 dump lines, so the header sits before those, the empty line and the
    // trailing element: size − 19 − 3.
    const size_t header = got.size() - dump.size() - 3;
    EXPECT_EQ(got[header].Mid(9), "Incoming data from 10.99.0.2 (packet INIT):");
    for (size_t i = 0; i < dump.size(); ++i) {
        EXPECT_EQ(got[header + 1 + i] + "\n", wxString(dump[i])) << i;
    }
    // got.back() is the trailing element; the one before it is the block's empty line.
    EXPECT_EQ(got[got.size() - 2], "");
}

// Closing the monitor in the middle of a flood destroys it at once: nothing it was given
// is left to keep the event loop busy.
TEST_F(ProtoMonitorTest, ClosingDuringAFloodIsImmediate) {
    const std::vector<std::pair<const char*, std::function<void(ProtoMonitor*)>>> closings = {
        {"close box", [](ProtoMonitor* monitor) { monitor->Close(); }},
        {"main window going", [](ProtoMonitor*) { ProtoMonitor::DestroyIfOpen(); }},
    };
    const std::vector<unsigned char> init = Datagram(0, 292);
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.first);
        ProtoMonitor* monitor = open();
        ASSERT_TRUE(guitest::ShowAndFocus(monitor));
        for (int i = 0; i < 50000; ++i) append(init, ProtoMonitor::Incoming, Peer);

        const auto start = std::chrono::steady_clock::now();
        closing.second(monitor);
        // ms_window is cleared by the close itself, before the window is destroyed, so the next
        // append has nothing to feed.
        EXPECT_EQ(ProtoMonitor::ms_window, nullptr);
        append(init, ProtoMonitor::Incoming, Peer);  // dropped
        ASSERT_TRUE(WaitFor("the window to be destroyed",
                            [&] { return wxTopLevelWindows.Find(monitor) == nullptr; }));
        const auto gone = std::chrono::steady_clock::now() - start;
        std::printf("[   INFO   ] %s: window gone after %.1f ms\n", closing.first,
                    std::chrono::duration<double, std::milli>(gone).count());
        EXPECT_LT(gone, 1s);
        EXPECT_LT(guitest::TimeToAnswer(), 1s);
    }
}

// The log keeps its newest lines, at most MaxLines; whole datagrams leave from the top.
TEST_F(ProtoMonitorTest, LogKeepsItsNewestLines) {
    open();
    // 252 lines each: a header, 250 dump lines and the empty line.
    std::vector<unsigned char> data = Datagram(4, 3992);
    const size_t perDatagram = 252;
    // Twenty datagrams beyond what MaxLines can hold, so trimming must happen.
    const size_t count = ProtoMonitor::MaxLines / perDatagram + 20;
    for (size_t i = 0; i < count; ++i) {
        // The first payload byte carries the index, so the newest datagram's dump can be told from
        // the others.
        data[8] = static_cast<unsigned char>(i);
        const long before = m_log->GetLastPosition();
        append(data, ProtoMonitor::Incoming, Peer);
        // Waiting after each append makes every datagram drawn rather than left pending, so the
        // log holds only whole blocks.
        ASSERT_TRUE(WaitFor("the datagram to be drawn", [&] {
            return m_log->GetLastPosition() != before;
        })) << i;
    }

    const std::vector<wxString> got = lines();
    const size_t kept = got.size() - 1;
    EXPECT_LE(kept, ProtoMonitor::MaxLines);
    // A trim removes TrimLines rounded up to whole datagrams, so the log may fall below MaxLines
    // by TrimLines plus one block.
    EXPECT_GE(kept, ProtoMonitor::MaxLines - ProtoMonitor::TrimLines - perDatagram);
    EXPECT_EQ(kept % perDatagram, 0u) << kept;
    EXPECT_TRUE(got[0].EndsWith("Incoming data from 10.99.0.2 (packet MESSAGE):")) << got[0];
    // The newest datagram is the last one, whole.
    data[8] = static_cast<unsigned char>(count - 1);
    const std::vector<std::string> dump = Dump(data);
    // The newest block occupies lines kept − 252 to kept − 1: its first dump line is at kept −
    // 251, its last at kept − 2, and its empty line at kept − 1.
    EXPECT_EQ(got[kept - perDatagram + 1] + "\n", wxString(dump[0]));
    EXPECT_EQ(got[kept - 2] + "\n", wxString(dump.back()));
}

}  // namespace
