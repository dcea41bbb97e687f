#include "mainpresenter.h"

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "chathistory.h"
#include "chatview.h"
#include "engineevents.h"
#include "mainview.h"
#include "peerlist.h"
#include "peerrows.h"
#include "showntext.h"
#include "textconv.h"

namespace vemba {

MainPresenter::MainPresenter(MainView& view, PeerList& list, EngineEvents& events,
                             ChatHistory& history, const ChatSettings& chat)
    : m_view(view), m_list(list), m_events(events), m_history(history), m_chat(chat) {}

void MainPresenter::ApplySettings(const ChatSettings& chat) {
    m_chat = chat;
    m_history.SetKeeping(chat.keepHistory);
}

void MainPresenter::TakeBatch(wxEvtHandler& handler) {
    PendingEvents::Batch dropped;
    {
        ChatHistory::Batch stored(m_history);
        dropped = m_events.DeliverPending(handler);
    }
    if (m_strangerNoticeDue) showStrangerNotice();
    m_view.BatchDone();
    // What the bridge could not keep is told instead of dropped in silence.
    for (const auto& lines : dropped.linesDropped) {
        const int row = m_list.Find(lines.first);
        if (row >= 0) m_view.ChatOf(row).CountNotShown(lines.second);
    }
    m_view.CountDatagramsNotShown(dropped.datagramsDropped);
    if (dropped.othersDropped > 0) {
        m_view.ShowStatusText(
            wxString::Format("%zu network updates not shown: too fast", dropped.othersDropped));
    }
}

void MainPresenter::PeerAnnounced(zolt::HostId host, const std::string& name) {
    SetPeerName(m_list, host, FromEngineName(name));
}

void MainPresenter::PeerStatus(zolt::HostId host, const zolt::Status& status) {
    // A stranger beyond the list's room is not listed; its line count says so if it talks.
    SetPeerStatus(m_list, host, status.GetType(), FromEngineText(status.GetDescription()));
}

void MainPresenter::PeerLeft(zolt::HostId host) {
    MarkPeerGone(m_list, host);
}

void MainPresenter::Disconnected(zolt::DisconnectionReason reason) {
    MarkAllPeersGone(m_list);
    if (reason == zolt::SockError) m_view.ShowError("Disconnected. Socket Error!");
}

void MainPresenter::LineArrived(zolt::HostId host, const std::string& body, Clock::time_point now) {
    const int row = FindOrAddPeer(m_list, host);
    if (row < 0) {
        ++m_unlistedLines;
        m_strangerNoticeDue = true;
        return;
    }
    const wxString text = FromEngineText(body);
    const time_t stored = wxDateTime::Now().GetTicks();
    ContactListItem& item = m_list.m_items[row];
    if (!item.Window && !item.Announced && !m_strangerWindows.Take(now)) {
        m_history.Record(item.Name, host, false, text, stored);
        holdLine(item, text);
        ++m_heldStrangerLines;
        m_lastStranger = item.Name;
        m_strangerNoticeDue = true;
        m_view.CountUnread(item, text, false);
        return;
    }
    // Made before the line is stored: a new chat shows the stored history, this line after.
    ChatView& chat = m_view.ChatOf(row);
    m_history.Record(item.Name, host, false, text, stored);
    const bool reading = chat.IsBeingRead();
    if (!chat.IsOnScreen()) {
        if (m_chat.openWindows) chat.ShowQuietly();
    } else if (!reading) {
        chat.RequestAttention();
    }
    chat.ShowIncoming(text);
    if (!reading) m_view.CountUnread(item, text, m_chat.notify);
}

void MainPresenter::holdLine(ContactListItem& item, const wxString& text) {
    if (item.Held.size() < MaxHeldLines) {
        item.Held.push_back(text);
    } else {
        ++item.HeldNotKept;
    }
}

ChatView* MainPresenter::chatOf(zolt::HostId host) {
    const int row = m_list.Find(host);
    return row >= 0 ? m_list.m_items[row].Window : nullptr;
}

void MainPresenter::LineDelivered(zolt::HostId host, zolt::LineId id) {
    if (ChatView* chat = chatOf(host)) chat->MarkDelivered(id);
}

void MainPresenter::LineNotDelivered(zolt::HostId host, zolt::LineId id) {
    ChatView* chat = chatOf(host);
    if (!chat) return;
    chat->MarkNotDelivered(id);
    // A line sent from a chat the user has closed (or to several peers at once): the mark
    // must be seen, so the chat comes back, without taking the keyboard.
    chat->ShowQuietly();
}

void MainPresenter::SendFailed(zolt::HostId host, int error) {
    // The engine reports each cause once while it lasts; the program carries on, so no box.
    const wxString text = wxString::Format("Cannot send to %s: %s", zolt::HostIdToString(host),
                                           wxSysErrorMsgStr(error));
    m_view.ShowStatusText(text);
    wxMessageOutputStderr().Printf("dravik: %s\n", text);
}

void MainPresenter::PrepareChat(ContactListItem& item, ChatView& chat) {
    if (m_history.IsKeeping()) {
        // Held lines were stored as they came: the history brings them, and lines that come
        // meanwhile wait for it.
        std::vector<wxString>().swap(item.Held);
        chat.AwaitHistory();
        m_history.Conversation(
            item.Name, chat.Receiver(),
            [&chat](const std::vector<PastLine>& lines) { chat.ShowHistory(lines); });
    }
    chat.SetUnread(item.Unread);
    for (const wxString& line : item.Held) chat.ShowIncoming(line);
    chat.CountNotShown(item.HeldNotKept);
    std::vector<wxString>().swap(item.Held);
    item.HeldNotKept = 0;
}

std::optional<wxString> MainPresenter::AskForSeveral(const std::vector<int>& items) {
    if (items.empty()) {
        m_view.ShowStatusText("Select the peers first: Ctrl+click or Shift+click their rows");
        return std::nullopt;
    }
    return wxString::Format("Message to %s:", nicksOf(items));
}

void MainPresenter::SendToSeveral(const std::vector<int>& items, const wxString& text) {
    std::vector<int> failed;
    for (int item : items) {
        ChatView& chat = m_view.ChatOf(item);
        if (chat.Send(text)) continue;
        // Its chat says why; shown, so that the line is not lost unnoticed.
        chat.ShowQuietly();
        failed.push_back(item);
    }
    if (failed.empty()) {
        m_view.ShowStatusText(wxString::Format(
            items.size() == 1 ? "Message sent to %zu peer" : "Message sent to %zu peers",
            items.size()));
    } else {
        m_view.ShowStatusText(
            wxString::Format("Message not sent to %s: see their chat windows", nicksOf(failed)));
    }
}

// A prompt or a status line naming hundreds of peers would be unreadable.
wxString MainPresenter::nicksOf(const std::vector<int>& items) const {
    const size_t named = 5;
    wxString nicks;
    for (size_t i = 0; i < items.size() && i < named; ++i) {
        nicks += (i == 0 ? "" : ", ") + ShownLine(m_list.m_items[items[i]].Name);
    }
    if (items.size() > named) nicks += wxString::Format(" and %zu more", items.size() - named);
    return nicks;
}

void MainPresenter::showStrangerNotice() {
    // Once per batch: the status bar repaints the whole frame at once.
    m_strangerNoticeDue = false;
    if (m_unlistedLines > 0) {
        m_view.ShowStatusText(wxString::Format(
            "%zu lines from senders not listed: too many senders", m_unlistedLines));
    } else if (m_heldStrangerLines > 0) {
        m_view.ShowStatusText(wxString::Format(
            "%zu messages from senders who have not announced themselves (the last from %s): "
            "open their rows to read them",
            m_heldStrangerLines, ShownLine(m_lastStranger)));
    }
}

}  // namespace vemba
