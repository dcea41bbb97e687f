#pragma once

#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "historyline.h"
#include "historywriter.h"
#include "pastline.h"
#include "zolt/defs.h"

namespace vemba {

// The chat history as the windows use it, from the GUI thread: lines go to the store while
// keeping history is on and the store could be opened; otherwise nothing is kept and nothing
// is shown. The store lives on a thread of its own (HistoryWriter), so none of this waits for
// the disk: opening it, recording, marking and clearing return at once, and the recent lines
// of a chat come back later, on the GUI thread. What the store cannot take yet waits in
// memory and is stored once it can. The program carries on without history whatever goes
// wrong; a failure is told once, and so is the recovery.
class ChatHistory {
public:
    // Lines a chat window shows when it opens.
    static const size_t RecentLines = 200;
    using ShowLines = std::function<void(const std::vector<HistoryLine>&)>;
    using ShowConversation = std::function<void(const std::vector<PastLine>&)>;

    ChatHistory();
    // Close().
    ~ChatHistory();
    ChatHistory(const ChatHistory&) = delete;
    ChatHistory& operator=(const ChatHistory&) = delete;

    // Where the store is; it is opened when keeping history is first needed.
    void SetPath(const std::string& path) { m_path = path; }
    // Whether to keep and show history: the setting, which applies at once.
    void SetKeeping(bool keep);
    // The setting is on and the store was not found unusable (while it is being opened, lines
    // are kept: stored once it is open, dropped if it cannot be).
    bool IsKeeping() const { return m_keep && m_writer && !m_openFailed; }
    // Where failures and recoveries are told, on the GUI thread; by default to standard error.
    void SetReporter(std::function<void(const wxString&)> report) { m_report = std::move(report); }

    // Hands a line to the store; its id (for SetState), or 0 when it is not kept.
    int64_t Record(const wxString& peer, zolt::HostId host, bool outgoing, const wxString& text,
                   time_t when);
    // Reads the last RecentLines lines with peer (oldest first, every line recorded before
    // this call included) and shows them with show on the GUI thread, only if receiver is
    // still there by then. When history is off, show gets no lines, at once.
    void Recent(const wxString& peer, wxEvtHandler& receiver, ShowLines show);
    // The same lines as a chat window shows them, to the same rules.
    void Conversation(const wxString& peer, wxEvtHandler& receiver, ShowConversation show);
    // The delivery mark of an outgoing line.
    void SetState(int64_t id, HistoryLine::State state);
    // Forgets every stored line with peer (lines recorded later stay).
    void Clear(const wxString& peer);
    // Lines recorded while a Batch lives reach the store's thread together when it ends: one
    // wake-up for a batch of incoming lines.
    class Batch {
    public:
        explicit Batch(ChatHistory& history);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::optional<HistoryWriter::Batch> m_held;
    };

    // Closes the store, storing what waits if it can within HistoryWriter::DrainTime; what it
    // could not is told. The next SetKeeping(true) opens it again (a new path, in tests).
    void Close();

private:
    // A Recent that waits for its answer; GUI thread only, as wxWeakRef is.
    struct Waiting {
        wxWeakRef<wxEvtHandler> receiver;
        ShowLines show;
    };

    void openIfNeeded();
    void opened(unsigned opening, const std::string& error);
    void answered(uint64_t read, const std::vector<HistoryLine>& lines);
    void report(const wxString& text);

    std::string m_path;
    bool m_keep = false;
    bool m_openFailed = false;
    unsigned m_opening = 0;  // counts the openings: an answer from a closed store's is stale
    std::function<void(const wxString&)> m_report;
    uint64_t m_lastRead = 0;
    std::map<uint64_t, Waiting> m_waiting;
    // The store's thread posts its answers here, for the GUI thread. Declared before
    // m_writer: it outlives that thread; what is still queued for it goes with it.
    wxEvtHandler m_answers;
    std::unique_ptr<HistoryWriter> m_writer;  // made at the first opening
};

}  // namespace vemba
