// Desktop notifications of new messages: what the program says to a real notification
// service (dunst on a private session bus, scripts/with-notifications.sh, ctest's
// notifier_on_bus) and what a click on the notification does; that a service that is missing
// or hangs (ctest's notifier_on_silent_bus) costs the GUI thread nothing.
#include "notifier.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guitest.h"
#include "notificationrecord.h"
#include "showntext.h"

namespace {

using guitest::NotificationRecord;
using vemba::Notifier;

std::wstring repeat(const std::wstring& piece, size_t times) {
    std::wstring text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

const char kNeedsBus[] =
    "needs a private session bus with a notification service: runs under "
    "scripts/with-notifications.sh (ctest's notifier_on_bus)";

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Asks dunst (dunstctl); false when it could not be asked.
bool dunstctl(const std::string& arguments) {
    return std::system(("dunstctl " + arguments + " >/dev/null").c_str()) == 0;
}

int displayedByDunst() {
    FILE* out = popen("dunstctl count displayed", "r");
    if (!out) return -1;
    int count = -1;
    if (fscanf(out, "%d", &count) != 1) count = -1;
    pclose(out);
    return count;
}

// Everything said on the bus so far is in the record: the record shows a question asked
// now only after all that came before it.
void syncWith(NotificationRecord& record) {
    const size_t asked = record.Calls("GetServerInformation");
    ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.Notifications"
                          " /org/freedesktop/Notifications"
                          " org.freedesktop.Notifications.GetServerInformation >/dev/null"),
              0);
    ASSERT_TRUE(guitest::WaitFor("the probe to be recorded",
                                 [&] { return record.Calls("GetServerInformation") > asked; }));
}

// Every Notify call with a service that is missing or never answers returns at once: "at
// once" is well under the 150 ms in which the window must answer the window manager's ping.
constexpr auto kDidNotBlock = std::chrono::milliseconds(150);

// How long a call takes on the GUI thread.
template <typename Call>
std::chrono::milliseconds timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// A frame's notifier on the private bus. Each test starts with nothing displayed and reads
// only its own part of the record.
class NotifierOnBus : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("DRAVIK_NOTIFY_RECORD");
        if (!path || std::getenv("DRAVIK_NOTIFY_SILENT")) GTEST_SKIP() << kNeedsBus;
        m_record = std::make_unique<NotificationRecord>(path);
        ASSERT_TRUE(dunstctl("close-all"));
        settle();
        m_frame = new wxFrame(nullptr, wxID_ANY, "dravik");
        m_notifier = std::make_unique<Notifier>(m_frame);
    }

    void TearDown() override {
        m_notifier.reset();
        if (m_frame) guitest::DestroyNow(m_frame);
    }

    void sync() { syncWith(*m_record); }

    // What the record holds so far is left behind.
    void settle() {
        sync();
        m_record->Skip();
    }

    // The Notify calls recorded, once there are count of them with the ids the service gave
    // and the notifier has those ids.
    std::vector<NotificationRecord::NotifyCall> notifies(size_t count) {
        std::vector<NotificationRecord::NotifyCall> calls;
        const bool recorded =
            guitest::WaitFor(std::to_string(count) + " Notify calls and their answers", [&] {
                calls = m_record->Notifies();
                if (calls.size() < count) return false;
                for (const auto& call : calls) {
                    if (call.id == 0) return false;
                }
                return true;
            });
        EXPECT_TRUE(recorded);
        EXPECT_EQ(calls.size(), count);
        // The notifier has the ids too: what it does next (replace, withdraw, close) uses them.
        EXPECT_TRUE(guitest::WaitFor("the answers to reach the notifier",
                                     [&] { return m_notifier->Outstanding() == 0; }));
        return calls;
    }

    testing::AssertionResult displayed(int count) {
        return guitest::WaitFor(std::to_string(count) + " notifications displayed by dunst",
                                [&] { return displayedByDunst() == count; });
    }

    std::unique_ptr<NotificationRecord> m_record;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<Notifier> m_notifier;
};

struct ShownCase {
    const char* what;
    wxString title;
    wxString body;
    std::string recordedBody;  // as the service got it: dunst reads the body as markup
};

TEST_F(NotifierOnBus, TellsTheServiceTitleAndCutBodyWithAClickableDefaultAction) {
    const wxString longBody = wxString(repeat(L"so much to say\n", 30));
    const std::vector<ShownCase> cases = {
        {"plain", "Alice", "hello there", "hello there"},
        {"long, several lines", "Bob", longBody, utf8(Notifier::CutBody(longBody))},
        {"markup characters", "Carol", "a < b && c > d <i>x</i>",
         "a &lt; b &amp;&amp; c &gt; d &lt;i&gt;x&lt;/i&gt;"},
        {"not ASCII",
         wxString::FromUTF8("\xC3\x86r\xC3\xB8sk\xC3\xB8"
                            "bing"),
         wxString::FromUTF8("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80"),
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80"},
        // A NUL would end the texts early, other controls garble the bubble.
        {"control characters", wxString::FromUTF8("ev\u202Eil") + wxString(wxUniChar(0)),
         wxString("x\x01y") + wxString(wxUniChar(0x7F)) + wxString::FromUTF8("\u2066z"),
         "x\xE2\x90\x81y\xE2\x90\xA1\xEF\xBF\xBDz"},
    };
    uint32_t key = 1;
    for (const ShownCase& c : cases) m_notifier->Notify(key++, c.title, c.body, [] {});

    const auto calls = notifies(cases.size());
    ASSERT_EQ(calls.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(calls[i].appName, utf8(wxTheApp->GetAppName()));
        EXPECT_EQ(calls[i].summary, utf8(vemba::ShownLine(cases[i].title)));
        EXPECT_EQ(calls[i].body, cases[i].recordedBody);
        EXPECT_EQ(calls[i].replacesId, 0u);
        ASSERT_EQ(calls[i].actions.size(), 2u);
        EXPECT_EQ(calls[i].actions[0], "default");
        EXPECT_EQ(calls[i].hints.count("category"), 1u);
        EXPECT_EQ(calls[i].hints.count("category") ? calls[i].hints.at("category") : "",
                  "im.received");
        EXPECT_EQ(calls[i].hints.count("image-data"), 0u) << "the frame has no icon";
    }
    EXPECT_TRUE(displayed(static_cast<int>(cases.size())));
}

TEST_F(NotifierOnBus, ShowsTheFramesIcon) {
    wxBitmap picture(64, 64);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    m_frame->SetIcon(icon);

    m_notifier->Notify(1, "Alice", "hello", [] {});

    const auto calls = notifies(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hints.count("image-data"), 1u);
}

TEST_F(NotifierOnBus, ANewerMessageOfTheSameChatReplacesItsNotificationOthersStack) {
    m_notifier->Notify(7, "Carol", "first", [] {});
    // Until the service has given the first one's id, a newer one would replace it while it
    // waits, without being sent (the next case).
    ASSERT_EQ(notifies(1).size(), 1u);
    m_notifier->Notify(7, "Carol", "second", [] {});
    m_notifier->Notify(8, "Dave", "other chat", [] {});

    const auto calls = notifies(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].replacesId, calls[0].id);
    EXPECT_EQ(calls[1].id, calls[0].id);
    EXPECT_EQ(calls[1].body, "second");
    EXPECT_EQ(calls[2].replacesId, 0u);
    EXPECT_NE(calls[2].id, calls[0].id);
    EXPECT_TRUE(displayed(2));
}

TEST_F(NotifierOnBus, ANewerMessageReplacesTheOneOfItsChatThatWaitsForTheService) {
    bool firstClicked = false;
    bool lastClicked = false;
    m_notifier->Notify(9, "Carol", "first", [&] { firstClicked = true; });
    m_notifier->Notify(9, "Carol", "second", [&] { firstClicked = true; });
    m_notifier->Notify(9, "Carol", "third", [&] { lastClicked = true; });

    // The first waits for the connection, the others replace it while it waits.
    const auto calls = notifies(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, "third");
    ASSERT_TRUE(displayed(1));
    ASSERT_TRUE(
        guitest::WaitFor("nothing left to send", [&] { return m_notifier->Outstanding() == 0; }));
    sync();
    EXPECT_EQ(m_record->Notifies().size(), 1u);
    EXPECT_EQ(m_notifier->Dropped(), 0u) << "a replaced one is not a dropped one";

    ASSERT_TRUE(dunstctl("action 0"));
    ASSERT_TRUE(guitest::WaitFor("the click to reach the program", [&] { return lastClicked; }));
    EXPECT_FALSE(firstClicked);
}

TEST_F(NotifierOnBus, AClickRunsTheOnClickOfThatNotificationOnTheGuiThreadOnce) {
    std::vector<int> clicks(2, 0);
    std::vector<std::thread::id> threads(2);
    for (uint32_t key : {0u, 1u}) {
        m_notifier->Notify(key, key ? "Frank" : "Erin", "are you there?", [&clicks, &threads, key] {
            ++clicks[key];
            threads[key] = std::this_thread::get_id();
        });
    }
    const auto calls = notifies(2);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(displayed(2));

    // What a click on the first notification on the screen does in dunst.
    ASSERT_TRUE(dunstctl("action 0"));

    ASSERT_TRUE(guitest::WaitFor("the click to reach the program",
                                 [&] { return clicks[0] + clicks[1] > 0; }));
    // The monitor writes what it saw in its own time.
    std::vector<std::pair<uint32_t, std::string>> invoked;
    ASSERT_TRUE(guitest::WaitFor("the service's signal to be recorded", [&] {
        invoked = m_record->ActionsInvoked();
        return !invoked.empty();
    }));
    ASSERT_EQ(invoked.size(), 1u);
    EXPECT_EQ(invoked[0].second, "default");
    const size_t clicked = invoked[0].first == calls[0].id ? 0 : 1;
    EXPECT_EQ(invoked[0].first, calls[clicked].id);
    EXPECT_EQ(threads[clicked], std::this_thread::get_id());
    guitest::Flush();
    EXPECT_EQ(clicks[clicked], 1);
    EXPECT_EQ(clicks[1 - clicked], 0);
}

TEST_F(NotifierOnBus, AClickMayWithdrawTheNotificationItCameFrom) {
    bool clicked = false;
    m_notifier->Notify(5, "Erin", "are you there?", [&] {
        clicked = true;
        m_notifier->Withdraw(5);
    });
    const auto calls = notifies(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(displayed(1));

    ASSERT_TRUE(dunstctl("action 0"));

    ASSERT_TRUE(guitest::WaitFor("the click to reach the program", [&] { return clicked; }));
    EXPECT_TRUE(guitest::WaitFor("the notification to be closed",
                                 [&] { return m_record->Closes().size() == 1; }));
    EXPECT_EQ(m_record->Closes(), std::vector<uint32_t>{calls[0].id});
    EXPECT_TRUE(displayed(0));
}

TEST_F(NotifierOnBus, WithdrawClosesTheChatsNotificationOnce) {
    m_notifier->Notify(3, "Grace", "read me", [] {});
    m_notifier->Notify(4, "Heidi", "still unread", [] {});
    const auto shown = notifies(2);
    ASSERT_EQ(shown.size(), 2u);

    m_notifier->Withdraw(3);
    m_notifier->Withdraw(3);
    m_notifier->Withdraw(99);  // never shown

    sync();
    EXPECT_EQ(m_record->Closes(), std::vector<uint32_t>{shown[0].id});
    EXPECT_TRUE(displayed(1));

    // A later message of the read chat is a new notification.
    settle();
    m_notifier->Notify(3, "Grace", "again", [] {});
    const auto again = notifies(1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].replacesId, 0u);
    EXPECT_TRUE(displayed(2));
}

TEST_F(NotifierOnBus, DestroyingTheNotifierClosesWhatItShowed) {
    m_notifier->Notify(1, "Ivan", "one", [] {});
    m_notifier->Notify(2, "Judy", "two", [] {});
    const auto shown = notifies(2);
    ASSERT_EQ(shown.size(), 2u);

    m_notifier.reset();

    EXPECT_TRUE(
        guitest::WaitFor("both to be closed", [&] { return m_record->Closes().size() == 2; }));
    auto closed = m_record->Closes();
    std::sort(closed.begin(), closed.end());
    std::vector<uint32_t> expected = {shown[0].id, shown[1].id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(closed, expected);
    EXPECT_TRUE(displayed(0));
}

// Every log record, whatever its level.
class AllLogRecords : public wxLog {
public:
    AllLogRecords() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~AllLogRecords() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        records.emplace_back(level, text);
    }

private:
    wxLog* m_previous;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

TEST(NotifierWithoutService, CarriesOnAndSaysSoOnceInTheLogWithoutABox) {
    if (std::getenv("DRAVIK_NOTIFY_RECORD")) {
        GTEST_SKIP() << "this process is on a bus with a notification service; this case runs "
                        "in a process of its own without one";
    }
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dravik-no-bus");
    const size_t windowsBefore = wxTopLevelWindows.size();
    bool clicked = false;
    AllLogRecords log;
    {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "dravik");
        Notifier notifier(frame);
        EXPECT_LT(timed([&] {
                      notifier.Notify(1, "Alice", "hello", [&] { clicked = true; });
                      notifier.Notify(1, "Alice", "hello again", [&] { clicked = true; });
                      notifier.Notify(2, "Bob", "hi", [&] { clicked = true; });
                      notifier.Withdraw(1);
                  }),
                  kDidNotBlock);
        EXPECT_TRUE(guitest::WaitFor("the try to reach the service to fail",
                                     [&] { return notifier.Outstanding() == 0; }));
        EXPECT_EQ(wxTopLevelWindows.size(), windowsBefore + 1) << "no message box";
        guitest::DestroyNow(frame);
    }
    guitest::Flush();
    EXPECT_FALSE(clicked);
    std::vector<wxString> said;
    for (const auto& record : log.records) {
        EXPECT_GT(record.first, wxLOG_Warning) << record.second;
        if (record.second.Contains("notification service")) said.push_back(record.second);
    }
    EXPECT_EQ(said.size(), 1u);
}

// A session bus that takes every connection and closes it at once, counting them: a service
// that cannot be reached.
class ClosingBus {
public:
    ClosingBus() : m_path("/tmp/dravik-closing-bus-" + std::to_string(getpid())) {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        unlink(m_path.c_str());
        m_ready = m_fd >= 0 &&
                  bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(m_fd, 64) == 0;
        if (m_ready) m_thread = std::thread([this] { acceptAll(); });
    }
    ~ClosingBus() {
        if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
        unlink(m_path.c_str());
    }
    bool Ready() const { return m_ready; }
    std::string Address() const { return "unix:path=" + m_path; }
    int Connections() const { return m_connections; }

private:
    void acceptAll() {
        for (int client; (client = accept(m_fd, nullptr, nullptr)) >= 0;) {
            ++m_connections;
            close(client);
        }
    }

    std::string m_path;
    int m_fd = -1;
    bool m_ready = false;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Without a session bus, every attempt to reach the service costs the GUI thread a connection
// (or a dbus-launch): after a failure the notifier waits before it tries again, however many
// lines come.
TEST(NotifierWithoutService, ALineAfterAFailureTriesNoServiceAgainAtOnce) {
    if (std::getenv("DRAVIK_NOTIFY_RECORD")) GTEST_SKIP() << "runs without a notification service";
    ClosingBus bus;
    ASSERT_TRUE(bus.Ready());
    ScopedEnv unreachable("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
    Notifier notifier(nullptr);
    notifier.Notify(1, "Alice", "hello", [] {});
    ASSERT_TRUE(
        guitest::WaitFor("the first try to fail", [&] { return notifier.Outstanding() == 0; }));
    const int firstTry = bus.Connections();
    EXPECT_GT(firstTry, 0);
    for (uint32_t key = 2; key <= 20; ++key) notifier.Notify(key, "Alice", "hello", [] {});
    EXPECT_EQ(notifier.Outstanding(), 0u) << "nothing waits to be tried";
    EXPECT_EQ(bus.Connections(), firstTry);
}

// A notification service that takes Notify calls and never answers them, on a private bus
// (scripts/with-notifications.sh --silent-service, ctest's notifier_on_silent_bus).
class NotifierOnSilentService : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("DRAVIK_NOTIFY_RECORD");
        if (!path || !std::getenv("DRAVIK_NOTIFY_SILENT")) {
            GTEST_SKIP() << "needs a notification service that hangs: runs under "
                            "scripts/with-notifications.sh --silent-service (ctest's "
                            "notifier_on_silent_bus)";
        }
        m_record = std::make_unique<NotificationRecord>(path);
        syncWith(*m_record);
        m_record->Skip();
        m_frame = new wxFrame(nullptr, wxID_ANY, "dravik");
        m_notifier = std::make_unique<Notifier>(m_frame);
    }

    void TearDown() override {
        m_notifier.reset();
        if (m_frame) guitest::DestroyNow(m_frame);
    }

    // Many chats' lines, as fast as they come; the longest Notify call.
    std::chrono::milliseconds notifyMany(uint32_t firstKey, uint32_t keys) {
        std::chrono::milliseconds longest{0};
        for (uint32_t key = firstKey; key < firstKey + keys; ++key) {
            longest = std::max(longest, timed([&] {
                                   m_notifier->Notify(key, "Mallory", "are you there?", [] {});
                               }));
        }
        return longest;
    }

    std::vector<wxString> failuresSaid() const {
        std::vector<wxString> said;
        for (const auto& record : m_log.records) {
            if (record.second.Contains("notification service")) said.push_back(record.second);
        }
        return said;
    }

    AllLogRecords m_log;
    std::unique_ptr<NotificationRecord> m_record;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<Notifier> m_notifier;
};

TEST_F(NotifierOnSilentService, NotifyReturnsAtOnceWithABoundedNumberOutstanding) {
    const uint32_t keys = 40;
    const auto longest = notifyMany(1, keys);
    EXPECT_LT(longest, kDidNotBlock);
    std::cerr << "longest Notify call with a hung service: " << longest.count() << " ms\n";

    // Until the service is reached, the newest MaxWaiting wait and the older ones are
    // dropped; then the service gets as many calls as it may have unanswered, the rest wait.
    EXPECT_EQ(m_notifier->Dropped(), keys - Notifier::MaxWaiting);
    ASSERT_TRUE(guitest::WaitFor("the calls in flight to reach the service", [&] {
        return m_record->Notifies().size() == Notifier::MaxInFlight;
    }));
    EXPECT_EQ(m_notifier->Outstanding(), Notifier::MaxWaiting);
    // A newer line of a chat whose line waits takes its place.
    EXPECT_LT(timed([&] { m_notifier->Notify(keys, "Mallory", "newest", [] {}); }), kDidNotBlock);
    EXPECT_EQ(m_notifier->Outstanding(), Notifier::MaxWaiting);
    // More chats than may wait: the oldest waiting are dropped, the calls in flight stay.
    EXPECT_LT(notifyMany(keys + 1, Notifier::MaxWaiting), kDidNotBlock);
    EXPECT_EQ(m_notifier->Outstanding(), Notifier::MaxInFlight + Notifier::MaxWaiting);
    EXPECT_EQ(m_notifier->Dropped(), keys - Notifier::MaxInFlight);
    syncWith(*m_record);
    EXPECT_EQ(m_record->Notifies().size(), Notifier::MaxInFlight);
}

TEST_F(NotifierOnSilentService, TheTimeOutIsSaidOnceInTheLogAndLaterLinesWaitForTheRetry) {
    notifyMany(1, 10);
    ASSERT_TRUE(guitest::WaitFor("the calls in flight to reach the service", [&] {
        return m_record->Notifies().size() == Notifier::MaxInFlight;
    }));
    // A newer line of a chat whose call is unanswered: it waits, and goes with the time-out.
    m_notifier->Notify(1, "Mallory", "newer", [] {});
    ASSERT_TRUE(guitest::WaitFor("the unanswered calls to time out",
                                 [&] { return m_notifier->Outstanding() == 0; }));
    EXPECT_EQ(failuresSaid().size(), 1u);
    for (const auto& record : m_log.records) EXPECT_GT(record.first, wxLOG_Warning);

    // Within the back-off nothing is asked of the service, nothing waits.
    EXPECT_LT(notifyMany(100, 10), kDidNotBlock);
    EXPECT_EQ(m_notifier->Outstanding(), 0u);
    EXPECT_EQ(failuresSaid().size(), 1u);
}

TEST_F(NotifierOnSilentService, DestroyingTheNotifierWithCallsUnansweredReturnsAtOnce) {
    notifyMany(1, 10);
    ASSERT_TRUE(guitest::WaitFor("the calls in flight to reach the service", [&] {
        return m_record->Notifies().size() == Notifier::MaxInFlight;
    }));
    EXPECT_LT(timed([&] { m_notifier.reset(); }), kDidNotBlock);
}

}  // namespace
