// The chat window under a flood of lines. Prints figures, asserts nothing. Needs an X
// display (scripts/with-display.sh build/bench/gui_chat_bench [SIZE...]).
//   1. Lines offered at 1,000 a second through the event queue, as the engine's bridge
//      delivers them, to a transcript of SIZE lines (default 1,000, 10,000 and 100,000;
//      the last 2,000 offered, the rest prefilled): the chat window with the peer's lines
//      and with the user's own lines (never throttled), beside bare controls that get each
//      line as the chat window used to write it (an insertion per coloured part, then a
//      scroll to the end): a wxTextCtrl like the chat pane and, at 1,000 lines only and
//      for 300 lines, a wxRichTextCtrl. Figures: the longest gap between ticks of a 10 ms
//      timer over the flood and until the GUI is idle again, the time until the last line
//      was handled and until idle, the process's CPU, the lines in the pane, resident
//      memory.
//   2. One peer's lines as fast as another thread can queue them: 200,000 to the chat
//      window, 5,000 to the bare wxTextCtrl.
//   3. Opening a chat window with 200 lines of history (from a history of 20,000 lines over
//      100 peers): reading them, building the window with them, and until it is mapped on
//      screen.
#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "benchtoolkit.h"
#include "chathistory.h"
#include "chatwindow.h"
#include "guiloopfigures.h"
#include "historystore.h"
#include "stallmeter.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

using guibench::Clock;
using guibench::CpuSeconds;
using guibench::RunUntilCpuIdle;
using guibench::Seconds;
using guibench::StallMeter;
using guibench::VmRssKiB;
using vemba::ChatWindow;

const zolt::HostId Peer = 0x0A630002;
const wxColour Green(0, 255, 0);
// Lines offered at 1,000 a second on top of the prefilled transcript.
const int OfferedLines = 2000;
const int OfferedPerSecond = 1000;
const long RichTextSizeLimit = 1000;

wxString LineText(int i) {
    return wxString::Format("line %d of the flood, some words to make it look like chat", i);
}

void Spin() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    loop->DispatchTimeout(1);
    loop->Yield(true);
    loop->ProcessIdle();
}

// Runs the event loop until pred() holds (or limit passes); returns the time taken.
template <typename Pred>
Clock::duration RunUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(300)) {
    const auto start = Clock::now();
    while (!pred() && Clock::now() - start < limit) Spin();
    return Clock::now() - start;
}

void RunFor(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) Spin();
}

// Something that shows chat lines.
class Subject {
public:
    virtual ~Subject() = default;
    virtual void Append(const wxString& text) = 0;
    // Fills the pane with count lines quickly; the figures start after this.
    virtual void Prefill(int count) = 0;
    virtual wxTopLevelWindow& Window() = 0;
    virtual long Lines() = 0;
};

class ChatSubject : public Subject {
public:
    explicit ChatSubject(ChatWindow::MessageType type)
        : m_window(new ChatWindow(nullptr, "bob", Peer, wxGetApp().WindowServices())),
          m_type(type) {
        m_window->Show();
        m_pane = wxDynamicCast(m_window->FindWindow(XRCID("txtConversation")), wxTextCtrl);
    }
    ~ChatSubject() override { m_window->Destroy(); }
    void Append(const wxString& text) override { m_window->AppendMessage(text, m_type); }
    // The user's lines: the peer's would be throttled.
    void Prefill(int count) override {
        for (int i = 0; i < count; ++i) m_window->AppendMessage(LineText(i), ChatWindow::Outgoing);
    }
    wxTopLevelWindow& Window() override { return *m_window; }
    long Lines() override { return m_pane->GetValue().Freq('\n'); }

private:
    ChatWindow* m_window;
    wxTextCtrl* m_pane;
    ChatWindow::MessageType m_type;
};

// A frame with a bare control of the chat pane's size and the old way of adding a line.
template <typename Control>
class BareSubject : public Subject {
public:
    explicit BareSubject(long style) : m_frame(new wxFrame(nullptr, wxID_ANY, "bare")) {
        m_pane = new Control(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(400, 240),
                             style);
        m_frame->SetClientSize(408, 248);
        m_frame->Show();
    }
    ~BareSubject() override { m_frame->Destroy(); }

    void Append(const wxString& text) override {
        m_pane->AppendText(wxDateTime::Now().Format("%X"));
        m_pane->SetDefaultStyle(wxTextAttr(Green));
        m_pane->AppendText(" bob");
        m_pane->SetDefaultStyle(wxTextAttr(*wxBLACK));
        m_pane->AppendText(": " + text);
        m_pane->AppendText("\n");
        ScrollToEnd();
        ++m_lines;
    }
    void Prefill(int count) override;
    wxTopLevelWindow& Window() override { return *m_frame; }
    long Lines() override { return m_lines; }

private:
    void ScrollToEnd();

    wxFrame* m_frame;
    Control* m_pane = nullptr;
    long m_lines = 0;
};

// As the chat window used to: scroll by the lines between the position and the range.
template <>
void BareSubject<wxTextCtrl>::ScrollToEnd() {
    m_pane->ScrollLines(m_pane->GetScrollRange(wxVERTICAL) - m_pane->GetScrollPos(wxVERTICAL));
}

template <>
void BareSubject<wxRichTextCtrl>::ScrollToEnd() {
    m_pane->ShowPosition(m_pane->GetLastPosition());
}

wxString PrefillText(int count, std::vector<long>& labels) {
    const wxString time = wxDateTime::Now().Format("%X");
    wxString text;
    for (int i = 0; i < count; ++i) {
        labels.push_back(static_cast<long>(text.length() + time.length()));
        text += time + " bob: " + LineText(i) + "\n";
    }
    return text;
}

// One insertion, the labels coloured last to first.
template <>
void BareSubject<wxTextCtrl>::Prefill(int count) {
    std::vector<long> labels;
    const wxString text = PrefillText(count, labels);
    m_pane->SetDefaultStyle(wxTextAttr(*wxBLACK));
    m_pane->AppendText(text);
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        m_pane->SetStyle(*label, *label + 4, wxTextAttr(Green));
    }
    m_lines += count;
}

// One insertion without colours: styling each line of a rich-text buffer is slow.
template <>
void BareSubject<wxRichTextCtrl>::Prefill(int count) {
    std::vector<long> labels;
    m_pane->AppendText(PrefillText(count, labels));
    m_lines += count;
}

using BareText = BareSubject<wxTextCtrl>;
using BareRichText = BareSubject<wxRichTextCtrl>;

// Stands in for the main window: hands each queued line to the subject.
class Forwarder : public wxEvtHandler {
public:
    explicit Forwarder(Subject& subject) : m_subject(subject) {
        Bind(wxEVT_THREAD, &Forwarder::OnLine, this);
    }
    std::atomic<int> handled{0};

private:
    void OnLine(wxThreadEvent& event) {
        m_subject.Append(event.GetString());
        ++handled;
    }
    Subject& m_subject;
};

struct Figures {
    double drained = 0;  // s from the first line queued until the last was handled
    double idle = 0;     // s from then until the GUI was idle
    double stallMs = 0;
    double cpu = 0;  // share of one core from the first line until idle
    long lines = 0;
    long rssBefore = 0;
    long rssAfter = 0;
};

// Queues count lines from another thread, perSecond of them a second (0: as fast as it can).
Figures Flood(Subject& subject, int count, int perSecond) {
    const long rssBefore = VmRssKiB();
    Forwarder forwarder(subject);
    StallMeter stalls;
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < count; ++i) {
            auto* event = new wxThreadEvent;
            event->SetString(LineText(i));
            forwarder.QueueEvent(event);
            if (perSecond > 0 && i % 10 == 9) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds((i / 10 + 1) * 10000000LL / perSecond));
            }
        }
    });
    Figures figures;
    figures.drained = Seconds(RunUntil([&] { return forwarder.handled.load() == count; }));
    sender.join();
    figures.idle = Seconds(RunUntilCpuIdle());
    figures.stallMs = stalls.LongestMs();
    figures.cpu = (CpuSeconds() - cpuBefore) / Seconds(Clock::now() - start);
    stalls.Stop();
    figures.lines = subject.Lines();
    figures.rssBefore = rssBefore;
    figures.rssAfter = VmRssKiB();
    return figures;
}

void Print(const char* name, long transcript, int count, const Figures& f) {
    std::printf("%-34s %7ld %6d  %8.0f ms  %7.2f s  %6.2f s  %5.0f %%  %6ld  %7ld -> %7ld KiB\n",
                name, transcript, count, f.stallMs, f.drained, f.idle, f.cpu * 100, f.lines,
                f.rssBefore, f.rssAfter);
}

void PrintHeader() {
    std::printf("%-34s %7s %6s  %11s  %9s  %8s  %7s  %6s  %s\n", "", "size", "lines", "longest gap",
                "handled", "idle", "CPU", "pane", "VmRSS");
}

std::unique_ptr<Subject> Make(const std::string& kind) {
    if (kind == "chat, peer's lines") return std::make_unique<ChatSubject>(ChatWindow::Incoming);
    if (kind == "chat, own lines") return std::make_unique<ChatSubject>(ChatWindow::Outgoing);
    if (kind == "bare wxTextCtrl") {
        return std::make_unique<BareText>(wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    }
    return std::make_unique<BareRichText>(wxRE_MULTILINE | wxRE_READONLY);
}

void OfferedAtOneThousand(long size) {
    for (const char* kind :
         {"chat, peer's lines", "chat, own lines", "bare wxTextCtrl", "bare wxRichTextCtrl"}) {
        const bool rich = std::string(kind) == "bare wxRichTextCtrl";
        // A line costs the rich-text control 10 to 20 ms here: it cannot keep up, so a few
        // hundred lines show it, and larger transcripts would take minutes to prefill.
        if (rich && size > RichTextSizeLimit) continue;
        const int offered = static_cast<int>(std::min<long>(size, rich ? 300 : OfferedLines));
        std::unique_ptr<Subject> subject = Make(kind);
        RunUntil([&] { return subject->Window().IsShownOnScreen(); }, std::chrono::seconds(5));
        const auto prefillStart = Clock::now();
        subject->Prefill(static_cast<int>(size - offered));
        const double prefill = Seconds(Clock::now() - prefillStart) + Seconds(RunUntilCpuIdle());
        if (prefill > 1) std::printf("  (%s: prefill took %.1f s)\n", kind, prefill);
        Print(kind, size, offered, Flood(*subject, offered, OfferedPerSecond));
        subject.reset();
        RunFor(std::chrono::milliseconds(300));  // the window's deferred deletion
    }
}

void AsFastAsPossible() {
    for (const auto& [kind, count] : std::vector<std::pair<const char*, int>>{
             {"chat, peer's lines", 200000}, {"bare wxTextCtrl", 5000}}) {
        std::unique_ptr<Subject> subject = Make(kind);
        RunUntil([&] { return subject->Window().IsShownOnScreen(); }, std::chrono::seconds(5));
        RunUntilCpuIdle();
        Print(kind, 0, count, Flood(*subject, count, 0));
        subject.reset();
        RunFor(std::chrono::milliseconds(300));
    }
}

// A history file in a fresh folder, removed with the object.
class BenchHistory {
public:
    BenchHistory() {
        char pattern[] = "/tmp/dravik-chat-bench-XXXXXX";
        if (mkdtemp(pattern)) m_folder = pattern;
    }
    ~BenchHistory() {
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    std::string Path() const { return m_folder + "/history.sqlite3"; }

private:
    std::string m_folder;
};

double Ms(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

void OpeningWithHistory() {
    BenchHistory folder;
    vemba::HistoryStore store;
    if (!store.Open(folder.Path())) {
        std::printf("history: %s\n", store.Error().c_str());
        return;
    }
    store.BeginBatch();
    for (int i = 0; i < 20000; ++i) {
        vemba::HistoryLine line;
        line.peer = "peer-" + std::to_string(i % 100);
        line.outgoing = i % 3 == 0;
        line.time = 1765000000 + i * 37;
        line.text = LineText(i).utf8_string();
        store.Append(line);
    }
    store.EndBatch();
    // Read as the program reads a chat's history when its window opens.
    vemba::ChatHistory history;
    history.SetPath(folder.Path());
    history.SetKeeping(true);
    std::printf("%-10s %10s %10s %12s\n", "round", "read ms", "built ms", "on screen ms");
    std::vector<double> read, built, shown;
    for (int round = 0; round < 10; ++round) {
        const Clock::time_point start = Clock::now();
        const std::vector<vemba::PastLine> lines =
            history.Conversation(wxString::Format("peer-%d", round));
        const Clock::time_point haveLines = Clock::now();
        auto* window = new ChatWindow(nullptr, "peer", Peer, wxGetApp().WindowServices());
        window->ShowHistory(lines);
        const Clock::time_point haveWindow = Clock::now();
        window->Show();
        RunUntil([&] { return window->IsShownOnScreen(); }, std::chrono::seconds(5));
        const Clock::time_point onScreen = Clock::now();
        RunUntilCpuIdle();
        read.push_back(Ms(haveLines - start));
        built.push_back(Ms(haveWindow - start));
        shown.push_back(Ms(onScreen - start));
        std::printf("%-10d %10.2f %10.2f %12.1f  (%zu lines)\n", round, read.back(), built.back(),
                    shown.back(), lines.size());
        window->Destroy();
        RunFor(std::chrono::milliseconds(200));
    }
    history.Close();
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("%-10s %10.2f %10.2f %12.1f\n", "median", median(read), median(built),
                median(shown));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    int wxArgc = 1;
    guibench::BenchToolkit toolkit(wxArgc, argv, DRAVIK_RESOURCES_XRS);
    if (!toolkit.Ready()) return 1;
    std::printf("VmRSS at start: %ld KiB\n", VmRssKiB());
    std::printf(
        "\n== Lines offered at %d a second to a transcript of the given size (the last %d "
        "of it offered, the rest prefilled)\n",
        OfferedPerSecond, OfferedLines);
    PrintHeader();
    for (long size : sizes) OfferedAtOneThousand(size);
    std::printf("\n== Lines as fast as another thread can queue them\n");
    PrintHeader();
    AsFastAsPossible();
    std::printf("\n== Opening a chat window with 200 lines of history\n");
    OpeningWithHistory();
    return 0;
}
