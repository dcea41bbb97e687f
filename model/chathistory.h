#pragma once

#include <wx/string.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "historyline.h"
#include "pastline.h"
#include "zolt/defs.h"

namespace vemba {

class HistoryStore;

// The chat history as the windows use it: lines go to the store while keeping history is
// on and the store could be opened; otherwise nothing is kept and nothing is shown. The
// program carries on without history whatever goes wrong, and each kind of failure is told
// once.
class ChatHistory {
public:
    // Lines a chat window shows when it opens.
    static const size_t RecentLines = 200;

    ChatHistory();
    ~ChatHistory();
    ChatHistory(const ChatHistory&) = delete;
    ChatHistory& operator=(const ChatHistory&) = delete;

    // Where the store is; it is opened when keeping history is first needed.
    void SetPath(const std::string& path) { m_path = path; }
    // Whether to keep and show history: the setting, which applies at once.
    void SetKeeping(bool keep);
    bool IsKeeping() const;
    // Where failures are told (once each); by default to standard error.
    void SetReporter(std::function<void(const wxString&)> report) { m_report = std::move(report); }

    // Stores a line before it is shown; its id, or 0 when it is not kept.
    int64_t Record(const wxString& peer, zolt::HostId host, bool outgoing, const wxString& text,
                   time_t when);
    // The last RecentLines lines with peer, oldest first; none when history is off.
    std::vector<HistoryLine> Recent(const wxString& peer);
    // The same lines as a chat window shows them.
    std::vector<PastLine> Conversation(const wxString& peer);
    void SetState(int64_t id, HistoryLine::State state);
    // Deletes every stored line with peer; false (and told) when it could not.
    bool Clear(const wxString& peer);
    // Lines recorded while a Batch lives are committed together when it ends: one commit
    // for a batch of incoming lines, which the screen shows only after the batch.
    class Batch {
    public:
        explicit Batch(ChatHistory& history);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ChatHistory& m_history;
    };

    // Closes the store; the next SetKeeping(true) opens it again (a new path, in tests).
    void Close();

private:
    void openIfNeeded();
    void report(const wxString& text);

    std::string m_path;
    std::unique_ptr<HistoryStore> m_store;  // made at the first opening
    bool m_keep = false;
    bool m_openTried = false;
    bool m_writeFailed = false;  // told once; later failures are quiet
    std::function<void(const wxString&)> m_report;
};

}  // namespace vemba
