#pragma once

#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "chathistory.h"
#include "linesender.h"
#include "zolt/chatline.h"
#include "zolt/defs.h"

namespace vemba {

// One conversation's decisions, without a window: what a line typed becomes (sent, refused
// with a reason), which of the lines sent wait for a receipt and what their verdict is, what
// Resend sends again, what goes into the history, how many lines of a flooding peer are shown
// and when the lines held back are told of. The chat window shows what it answers.
class ChatSession {
public:
    using Clock = std::chrono::steady_clock;

    // Lines the peer may have shown: a burst of BurstLines, refilled at RateLines a second.
    static constexpr double BurstLines = 100;
    static constexpr double RateLines = 50;
    // A flood is over when none of its lines was held back for FloodOver; while it lasts, its
    // notice comes once every NoticeEvery.
    static constexpr std::chrono::milliseconds FloodOver{250};
    static constexpr std::chrono::seconds NoticeEvery{1};

    enum class Mark { Sent, Delivered, NotDelivered };

    // A line sent, as shown: a peer's line may go in several parts, each a line of its own.
    struct Outgoing {
        wxString text;
        Mark mark;
        uint64_t key;  // names the line when its verdict comes; 0: none will come
    };
    // What became of a text typed: taken (its lines shown) or refused (the notice says why,
    // and the text stays with the user).
    struct Sending {
        bool taken = false;
        wxString notice;
        std::vector<Outgoing> lines;
    };

    // sender and history outlive the session.
    ChatSession(LineSender& sender, ChatHistory& history, zolt::HostId host, const wxString& name,
                Clock::time_point now = Clock::now());

    zolt::HostId PeerHost() const { return m_host; }
    const wxString& PeerName() const { return m_name; }
    void SetPeerName(const wxString& name) { m_name = name; }
    bool PeerOnline() const { return m_online; }
    void SetPeerOnline(bool online) { m_online = online; }

    Sending Send(const wxString& text);
    // The verdict of a tracked line: the key of the line shown, 0 when it is none of ours.
    // A line not delivered waits for Resend.
    uint64_t Delivered(zolt::LineId id);
    uint64_t NotDelivered(zolt::LineId id);
    bool HasFailed() const { return !m_failed.empty(); }
    // Sends the lines not delivered again, in their order, until one cannot go: it and the
    // ones after it wait for the next Resend.
    std::vector<Sending> Resend();
    // Forgets the conversation here and in the history.
    void ClearHistory();

    // Takes one line from the peer's allowance; false when it is used up: the line is not
    // shown but counted for the flood notice.
    bool AdmitIncoming(Clock::time_point now);
    // Lines from the peer that never reached the chat (they came faster than the program could
    // take them): counted into the same notice.
    void CountNotShown(size_t count, Clock::time_point now);
    // Lines are counted that no notice has told of yet.
    bool HasHidden() const { return m_hidden > 0; }
    // The notice due at now, naming the peer as it is called now, and the count starts
    // again; none while the flood goes on within its second, or nothing was held back.
    std::optional<wxString> FloodNotice(Clock::time_point now);
    // "(3 lines from bob not shown: too fast)".
    static wxString ThrottleNotice(size_t count, const wxString& name);

private:
    struct Tracked {
        int64_t historyId;
        uint64_t key;
        wxString text;
    };

    Outgoing record(const zolt::SentPart& part);

    LineSender& m_sender;
    ChatHistory& m_history;
    const zolt::HostId m_host;
    wxString m_name;
    bool m_online = true;
    uint64_t m_nextKey = 1;
    std::map<zolt::LineId, Tracked> m_tracked;  // sent, no verdict yet
    std::vector<wxString> m_failed;             // not delivered, for Resend
    double m_tokens = BurstLines;
    Clock::time_point m_refilled;
    size_t m_hidden = 0;  // lines not shown since the last notice
    Clock::time_point m_hiddenSince;
    Clock::time_point m_lastHidden;
    Clock::time_point m_lastNotice;
};

}  // namespace vemba
