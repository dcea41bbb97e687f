// The history as the windows use it, from the GUI thread: nothing waits for the store, the
// recent lines of a chat reach only a receiver that still exists, on the GUI thread, and a
// store that fails and recovers is told once each, on the GUI thread too.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chathistory.h"
#include "guithread.h"
#include "historystore.h"
#include "rawdatabase.h"
#include "tempdir.h"

namespace {

using vemba::ChatHistory;
using vemba::HistoryLine;

const zolt::HostId kBob = 0x0A630003;

class ChatHistoryTest : public testing::Test {
protected:
    ChatHistoryTest() {
        m_history.SetPath(path());
        m_history.SetReporter([this](const wxString& text) {
            m_told.push_back(text);
            m_toldOnGuiThread = m_toldOnGuiThread && std::this_thread::get_id() == m_gui;
        });
    }

    std::string path() const { return m_folder.File("history.sqlite3"); }

    void record(const wxString& text, bool outgoing = false) {
        m_history.Record("bob", kBob, outgoing, text, 1700000000);
    }

    size_t toldWith(const wxString& part) const {
        size_t count = 0;
        for (const wxString& text : m_told) count += text.Contains(part) ? 1 : 0;
        return count;
    }

    wxInitializer m_toolkit;  // the history answers through the toolkit's event queue
    const std::thread::id m_gui = std::this_thread::get_id();
    TempDir m_folder{"chathistory"};
    std::vector<wxString> m_told;
    bool m_toldOnGuiThread = true;
    ChatHistory m_history;
};

// A chat window asks for its history and may be gone before it comes: only a receiver that
// still exists is shown the lines, on the GUI thread, and the lines are those recorded
// before it asked.
TEST_F(ChatHistoryTest, RecentLinesReachOnlyAReceiverThatIsStillThere) {
    m_history.SetKeeping(true);
    record("first");
    record("second", true);

    struct Answer {
        std::optional<std::vector<std::string>> texts;
        std::thread::id thread;
    };
    Answer kept, closed, last;
    auto ask = [&](wxEvtHandler& receiver, Answer& answer) {
        m_history.Recent("bob", receiver, [&answer](const std::vector<HistoryLine>& lines) {
            answer.texts.emplace();
            for (const HistoryLine& line : lines) answer.texts->push_back(line.text);
            answer.thread = std::this_thread::get_id();
        });
    };
    wxEvtHandler window;
    auto closedWindow = std::make_unique<wxEvtHandler>();
    ask(window, kept);
    ask(*closedWindow, closed);
    record("after asking");
    ask(window, last);
    closedWindow.reset();

    // Answers come in the order asked: the one for the window that is gone came before.
    ASSERT_TRUE(RunPostedUntil("the history to answer", [&] { return last.texts.has_value(); }));
    EXPECT_FALSE(closed.texts.has_value()) << "a window that is gone was shown its history";
    ASSERT_TRUE(kept.texts.has_value());
    EXPECT_EQ(*kept.texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(*last.texts, (std::vector<std::string>{"first", "second", "after asking"}));
    EXPECT_EQ(kept.thread, m_gui);
    EXPECT_TRUE(m_told.empty());
}

// With history off nothing is kept, and a window is answered at once, with no lines.
TEST_F(ChatHistoryTest, WithHistoryOffNothingIsKeptAndWindowsDoNotWait) {
    m_history.SetKeeping(true);
    m_history.SetKeeping(false);
    EXPECT_EQ(m_history.Record("bob", kBob, false, "not kept", 1700000000), 0);
    wxEvtHandler window;
    std::optional<size_t> shown;
    m_history.Recent("bob", window,
                     [&](const std::vector<HistoryLine>& lines) { shown = lines.size(); });
    EXPECT_EQ(shown, std::optional<size_t>(0));
}

// Another program holds the file while lines come: Record does not wait, the failure is told
// once and the recovery once, on the GUI thread, and every line is stored in the end.
TEST_F(ChatHistoryTest, AFailureAndTheRecoveryAreToldOnceOnTheGuiThread) {
    m_history.SetKeeping(true);
    record("before");
    wxEvtHandler window;
    bool answered = false;
    m_history.Recent("bob", window, [&](const std::vector<HistoryLine>&) { answered = true; });
    ASSERT_TRUE(RunPostedUntil("the store to be open", [&] { return answered; }));

    RawDatabase other(path());
    // The answer can come before "before" is committed (reads see waiting lines): the lock
    // is taken once that commit is done.
    other.WaitForLocks(5000);
    other.Run("BEGIN EXCLUSIVE");
    for (int i = 0; i < 5; ++i) record(wxString::Format("while held %d", i));
    ASSERT_TRUE(RunPostedUntil("the failure to be told",
                               [&] { return toldWith("cannot be saved for now") > 0; }));
    EXPECT_TRUE(m_told.front().Contains("close the other program")) << m_told.front();
    other.Run("COMMIT");
    ASSERT_TRUE(
        RunPostedUntil("the recovery to be told", [&] { return toldWith("saved again") > 0; }));
    EXPECT_EQ(m_told.size(), 2u);
    EXPECT_TRUE(m_toldOnGuiThread);
    EXPECT_EQ(other.Value("SELECT count(*) FROM lines"), "6");
}

// A store that cannot be opened is told once; nothing is kept, and windows are answered.
TEST_F(ChatHistoryTest, AStoreThatCannotBeOpenedIsToldOnce) {
    m_history.SetPath(m_folder.Path());
    m_history.SetKeeping(true);
    ASSERT_TRUE(RunPostedUntil("the failure to be told", [&] { return !m_told.empty(); }));
    EXPECT_TRUE(m_told.front().StartsWith("Chat history is not kept this time: "))
        << m_told.front();
    EXPECT_FALSE(m_history.IsKeeping());
    EXPECT_EQ(m_history.Record("bob", kBob, false, "not kept", 1700000000), 0);
    m_history.SetKeeping(false);
    m_history.SetKeeping(true);
    EXPECT_EQ(m_told.size(), 1u) << "told again";
}

// Closing stores what still waits, delivery marks included.
TEST_F(ChatHistoryTest, ClosingStoresWhatWaits) {
    m_history.SetKeeping(true);
    for (int i = 0; i < 100; ++i) {
        const int64_t id = m_history.Record("bob", kBob, true, wxString::Format("%d", i), 0);
        m_history.SetState(id, HistoryLine::Delivered);
    }
    m_history.Close();
    vemba::HistoryStore store;
    ASSERT_TRUE(store.Open(path())) << store.Error();
    const std::vector<HistoryLine> lines = store.Last("bob", 1000);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.back().text, "99");
    EXPECT_EQ(lines.back().state, HistoryLine::Delivered);
    EXPECT_TRUE(m_told.empty());
}

}  // namespace
