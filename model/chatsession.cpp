/*
 * ChatSession turns typed text into the engine's parts through the LineSender and records each
 * part in the history. Parts the engine tracks wait in m_tracked, under their engine line id,
 * until Delivered or NotDelivered settles them. NotDelivered moves the text to m_failed, and
 * Resend sends it again through Send. Incoming lines pass the token bucket in AdmitIncoming. Lines
 * it refuses, and those counted by CountNotShown, add up in m_hidden until FloodNotice reports
 * them and the count starts again.
 */
#include "chatsession.h"

#include <wx/datetime.h>

#include <algorithm>

#include "textconv.h"

namespace vemba {

ChatSession::ChatSession(LineSender& sender, ChatHistory& history, zolt::HostId host,
                         const wxString& name, Clock::time_point now)
    : m_sender(sender),
      m_history(history),
      m_host(host),
      m_name(name),
      m_refilled(now),
      m_lastNotice(now - NoticeEvery) {}

ChatSession::Sending ChatSession::Send(const wxString& text) {
    Sending sending;
    if (!m_online) {
        sending.notice = wxString::Format("not delivered: %s is offline", m_name);
        return sending;
    }
    std::string body;
    if (!TryToEngineText(text, body)) {
        sending.notice = "Message not sent: it holds characters that cannot be sent.";
        return sending;
    }
    const std::vector<zolt::SentPart> parts = m_sender.SendLine(body, m_host);
    // A part counts as going when it was sent or is being tracked. An empty parts vector refuses
    // the text too, since any_of over nothing is false.
    const bool anyGoing = std::any_of(parts.begin(), parts.end(), [](const zolt::SentPart& part) {
        return part.sent || part.tracked;
    });
    if (!anyGoing) {
        sending.notice = m_sender.IsConnected() ? "Message not sent: network error."
                                                : "Message not sent: not connected.";
        return sending;
    }
    sending.taken = true;
    for (const zolt::SentPart& part : parts) sending.lines.push_back(record(part));
    return sending;
}

// Each part is a line of its own at the receiver, and so it is here and in the history.
ChatSession::Outgoing ChatSession::record(const zolt::SentPart& part) {
    const wxString text = FromEngineText(part.body);
    const int64_t historyId =
        m_history.Record(m_name, m_host, true, text, wxDateTime::Now().GetTicks());
    // Untracked parts get key 0. One that failed is marked NotDelivered in the history at once,
    // but it never enters m_failed, so Resend does not retry it.
    if (!part.tracked) {
        // A peer without receipts: sent is all anyone can know.
        if (!part.sent) m_history.SetState(historyId, HistoryLine::NotDelivered);
        return Outgoing{text, part.sent ? Mark::Sent : Mark::NotDelivered, 0};
    }
    // Keys start at 1 and only grow, so 0 stays free to mean that no verdict will come.
    const uint64_t key = m_nextKey++;
    m_tracked[part.id] = Tracked{historyId, key, text};
    return Outgoing{text, Mark::Sent, key};
}

uint64_t ChatSession::Delivered(zolt::LineId id) {
    const auto tracked = m_tracked.find(id);
    // The entry is erased on the first verdict, so a repeated receipt or an unknown id returns 0
    // and changes nothing.
    if (tracked == m_tracked.end()) return 0;
    m_history.SetState(tracked->second.historyId, HistoryLine::Delivered);
    const uint64_t key = tracked->second.key;
    m_tracked.erase(tracked);
    return key;
}

uint64_t ChatSession::NotDelivered(zolt::LineId id) {
    const auto tracked = m_tracked.find(id);
    if (tracked == m_tracked.end()) return 0;
    m_history.SetState(tracked->second.historyId, HistoryLine::NotDelivered);
    m_failed.push_back(tracked->second.text);
    const uint64_t key = tracked->second.key;
    m_tracked.erase(tracked);
    return key;
}

std::vector<ChatSession::Sending> ChatSession::Resend() {
    std::vector<wxString> failed;
    // m_failed is emptied before resending. Example: with A, B and C failed and B refused, the
    // result holds the Sending of A and of B, and B and C go back to m_failed.
    failed.swap(m_failed);
    std::vector<Sending> sent;
    for (size_t i = 0; i < failed.size(); ++i) {
        sent.push_back(Send(failed[i]));
        if (!sent.back().taken) {
            // Kept for the next try, in their order.
            m_failed.insert(m_failed.end(), failed.begin() + static_cast<long>(i), failed.end());
            break;
        }
    }
    return sent;
}

void ChatSession::ClearHistory() {
    m_history.Clear(m_name);
    // Verdicts still to come for earlier lines then return 0. Texts waiting in m_failed stay for
    // Resend.
    m_tracked.clear();
}

bool ChatSession::AdmitIncoming(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - m_refilled).count();
    m_refilled = now;
    // Example: with 0 tokens and 0.1 s elapsed, 0 + 0.1 × 50 = 5 tokens, so the line is admitted
    // and 4 remain. Refills never exceed BurstLines.
    m_tokens = std::min(BurstLines, m_tokens + elapsed * RateLines);
    if (m_tokens < 1) {
        CountNotShown(1, now);
        return false;
    }
    m_tokens -= 1;
    return true;
}

void ChatSession::CountNotShown(size_t count, Clock::time_point now) {
    if (count == 0) return;
    // The first line hidden since the last notice marks when this flood began.
    if (m_hidden == 0) m_hiddenSince = now;
    m_hidden += count;
    m_lastHidden = now;
}

// At most one notice a second: when the flood is over, or after each second it lasts.
std::optional<wxString> ChatSession::FloodNotice(Clock::time_point now) {
    if (m_hidden == 0 || now - m_lastNotice < NoticeEvery) return std::nullopt;
    // Example, with the last notice long past: lines hidden from 0 s to 0.5 s give no notice at
    // 0.6 s (the last was 0.1 s ago, the flood began 0.6 s ago), but they do at 0.8 s, once 250 ms
    // have passed quietly.
    if (now - m_lastHidden < FloodOver && now - m_hiddenSince < NoticeEvery) return std::nullopt;
    const wxString notice = ThrottleNotice(m_hidden, m_name);
    m_hidden = 0;
    m_lastNotice = now;
    return notice;
}

wxString ChatSession::ThrottleNotice(size_t count, const wxString& name) {
    wxString notice;
    notice << "(" << count << (count == 1 ? " line" : " lines") << " from " << name
           << " not shown: too fast)";
    return notice;
}

}  // namespace vemba
