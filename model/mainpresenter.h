#pragma once

#include <wx/string.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chatsettings.h"
#include "windowbudget.h"
#include "zolt/chatline.h"
#include "zolt/defs.h"
#include "zolt/disconnectionreason.h"
#include "zolt/status.h"

class wxEvtHandler;

namespace vemba {

class ChatHistory;
class ChatView;
class EngineEvents;
class MainView;
class PeerList;
struct ContactListItem;

// The main window's decisions, without a window. The window hands it every event of the
// engine and every command that is more than showing, and does what it is told (MainView):
// - an incoming line is stored, then shown in its chat, which a hidden chat opens for without
//   taking the keyboard (if the settings say so); a chat shown but not read asks for
//   attention, and a line not read is counted and notified (if the settings say so);
// - lines from strangers (hosts that never announced themselves) open only a few windows a
//   minute: the others are held on their rows, and the status bar says so after the batch;
// - one line goes to several peers, each through its own chat;
// - a batch of events is stored in one commit, and what the bridge could not keep is told.
class MainPresenter {
public:
    using Clock = WindowBudget::Clock;

    // Chat windows that lines from strangers may open a minute.
    static const int StrangerWindowsPerMinute = 3;
    // Lines held at most for a row without a chat window (making one costs a whole window,
    // too much for every stranger of a flood); the rest are counted.
    static const size_t MaxHeldLines = 100;

    // view, list, events and history outlive the presenter.
    MainPresenter(MainView& view, PeerList& list, EngineEvents& events, ChatHistory& history,
                  const ChatSettings& chat);

    // The chat settings as the settings dialog left them: they apply at once.
    void ApplySettings(const ChatSettings& chat);

    // Takes the engine's waiting events: handler (the main window) gets each of them, in
    // order, and hands it on here; the lines they bring are stored in one commit. Then the
    // batch's notices, counts and notifications are shown.
    void TakeBatch(wxEvtHandler& handler);

    void PeerAnnounced(zolt::HostId host, const std::string& name);
    void PeerStatus(zolt::HostId host, const zolt::Status& status);
    void PeerLeft(zolt::HostId host);
    // The own connection ended.
    void Disconnected(zolt::DisconnectionReason reason);
    // A line from host (body in the engine's UTF-8), arrived at now.
    void LineArrived(zolt::HostId host, const std::string& body, Clock::time_point now);
    void LineDelivered(zolt::HostId host, zolt::LineId id);
    void LineNotDelivered(zolt::HostId host, zolt::LineId id);
    // A send to host failed with the system's error; the engine carries on.
    void SendFailed(zolt::HostId host, int error);

    // A chat window just made for item: the stored conversation, then the lines held for it
    // that the history does not hold, and its unread count.
    void PrepareChat(ContactListItem& item, ChatView& chat);

    // The question before a line to the peers of items ("Message to alice, bob:"); none when
    // items is empty, and the status bar says how to select peers.
    std::optional<wxString> AskForSeveral(const std::vector<int>& items);
    // Sends text to each peer of items through its chat, as if typed there; a chat that
    // could not send it shows itself with the reason. The status bar tells whom it reached.
    void SendToSeveral(const std::vector<int>& items, const wxString& text);

private:
    void holdLine(ContactListItem& item, const wxString& text);
    void showStrangerNotice();
    // The chat of host's row if it has one already; null otherwise.
    ChatView* chatOf(zolt::HostId host);
    // "alice, bob, carol and 12 more".
    wxString nicksOf(const std::vector<int>& items) const;

    MainView& m_view;
    PeerList& m_list;
    EngineEvents& m_events;
    ChatHistory& m_history;
    ChatSettings m_chat;
    WindowBudget m_strangerWindows{StrangerWindowsPerMinute};
    size_t m_unlistedLines = 0;      // lines from strangers the full list had no row for
    size_t m_heldStrangerLines = 0;  // lines from strangers held on rows without a window
    wxString m_lastStranger;
    bool m_strangerNoticeDue = false;  // the status bar tells of them after this batch
};

}  // namespace vemba
