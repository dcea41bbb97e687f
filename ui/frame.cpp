#include "frame.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/statbmp.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include "aboutbox.h"
#include "chatwindow.h"
#include "contactlist.h"
#include "frametitle.h"
#include "modaldialogs.h"
#include "networkwindow.h"
#include "ownstatusline.h"
#include "peerrows.h"
#include "protomonitor.h"
#include "settingscommand.h"
#include "showntext.h"
#include "textconv.h"
#include "unreadalerts.h"
#include "windowplacement.h"

namespace vemba {

namespace {

// Menu ids of the status items: the base plus the status type, and the description toggle.
const int kStatusIdBase = 6000;
const int kDescriptionId = 6004;

const wxString MenuStatusNames[3] = {"&Available", "A&way", "&Busy"};

// Chat windows that messages from hosts that never announced themselves may open a minute.
const int kStrangerWindowsPerMinute = 3;

// Asks for a status description, offering current; false when the user cancels.
bool AskDescription(wxWindow* parent, wxString& description) {
    wxTextEntryDialog dialog(parent, "Status description:", "Description", description);
    if (dialog.ShowModal() != wxID_OK) return false;
    description = dialog.GetValue();
    return true;
}

// The nicks of items, "alice, bob, carol and 12 more" beyond a few: a prompt or a status
// line naming hundreds of peers would be unreadable.
wxString NicksOf(const ContactList& list, const std::vector<int>& items) {
    const size_t named = 5;
    wxString nicks;
    for (size_t i = 0; i < items.size() && i < named; ++i) {
        nicks += (i == 0 ? "" : ", ") + ShownLine(list.m_items[items[i]].Name);
    }
    if (items.size() > named) nicks += wxString::Format(" and %zu more", items.size() - named);
    return nicks;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(Frame, wxFrame)
    EVT_CLOSE(Frame::OnClose)
    EVT_MENU(wxID_EXIT, Frame::OnQuit)
    EVT_MENU(XRCID("mitConnect"), Frame::OnConnect)
    EVT_UPDATE_UI(XRCID("mitConnect"), Frame::OnConnectUI)
    EVT_MENU(XRCID("mitDisconnect"), Frame::OnDisconnect)
    EVT_UPDATE_UI(XRCID("mitDisconnect"), Frame::OnDisconnectUI)
    EVT_UPDATE_UI(XRCID("mitStatus"), Frame::OnStatusUI)
    EVT_MENU(XRCID("mitProtoMonitor"), Frame::OnProtoMonitor)
    EVT_MENU(XRCID("mitNetworkDiagnostics"), Frame::OnNetworkDiagnostics)
    EVT_MENU(XRCID("mitSettings"), Frame::OnSettings)
    EVT_MENU(wxID_ABOUT, Frame::OnAbout)
    EVT_MENU_RANGE(kStatusIdBase, kStatusIdBase + 3, Frame::OnStatus)
    EVT_MENU(kDescriptionId, Frame::OnDescription)
    EVT_UPDATE_UI(kDescriptionId, Frame::OnDescriptionUI)
    EVT_LISTBOX_DCLICK(wxID_ANY, Frame::OnContactListItem)
    EVT_BUTTON(XRCID("btnOwnStatus"), Frame::OnOwnStatus)
    EVT_UPDATE_UI(XRCID("btnOwnStatus"), Frame::OnOwnStatusUI)
    EVT_MENU(XRCID("mitFind"), Frame::OnFind)
    EVT_TEXT(XRCID("txtFilter"), Frame::OnFilterText)
    EVT_TEXT_ENTER(XRCID("txtFilter"), Frame::OnFilterEnter)
    EVT_MENU(XRCID("mitMessageSeveral"), Frame::OnMessageSeveral)
    EVT_UPDATE_UI(XRCID("mitMessageSeveral"), Frame::OnMessageSeveralUI)
    ZOLT_EVT_HANDLER(EVT_ZOLT_DISCONNECT, wxID_ANY, Frame::OnZoltDisconnect)
    ZOLT_EVT_HANDLER(EVT_ZOLT_DATA_RECV, wxID_ANY, Frame::OnZoltDataRecv)
    ZOLT_EVT_HANDLER(EVT_ZOLT_DATA_SEND, wxID_ANY, Frame::OnZoltDataSend)
    ZOLT_EVT_HANDLER(EVT_ZOLT_HOST_CONNECT, wxID_ANY, Frame::OnZoltHostConnect)
    ZOLT_EVT_HANDLER(EVT_ZOLT_HOST_DISCONNECT, wxID_ANY, Frame::OnZoltHostDisconnect)
    ZOLT_EVT_HANDLER(EVT_ZOLT_STATUS, wxID_ANY, Frame::OnZoltStatus)
    ZOLT_EVT_HANDLER(EVT_ZOLT_MESSAGE, wxID_ANY, Frame::OnZoltMessage)
    ZOLT_EVT_HANDLER(EVT_ZOLT_SEND_ERROR, wxID_ANY, Frame::OnZoltSendError)
    ZOLT_EVT_HANDLER(EVT_ZOLT_LINE_DELIVERED, wxID_ANY, Frame::OnZoltLineDelivered)
    ZOLT_EVT_HANDLER(EVT_ZOLT_LINE_NOT_DELIVERED, wxID_ANY, Frame::OnZoltLineNotDelivered)
    ZOLT_EVT_HANDLER(EVT_ZOLT_PENDING, wxID_ANY, Frame::OnZoltPending)
wxEND_EVENT_TABLE();
// clang-format on

Frame::Frame(wxWindow* parent, Services services)
    : m_services(services),
      m_statusMenu(nullptr),
      m_contactList(nullptr),
      m_filter(nullptr),
      m_askDescription(true),
      m_strangerWindows(kStrangerWindowsPerMinute),
      m_unlistedLines(0),
      m_heldStrangerLines(0),
      m_strangerNoticeDue(false),
      m_chat(ChatSettings::Read(m_services.settings)) {
    wxXmlResource::Get()->LoadFrame(this, parent, "VembaFrame");
    ModalDialogs::Watch();
    m_contactList = XRCCTRL(*this, "cstContactList", ContactList);
    m_contactList->SetServices(m_services);
    m_filter = XRCCTRL(*this, "txtFilter", wxTextCtrl);
    m_filter->Bind(wxEVT_KEY_DOWN, &Frame::OnFilterKey, this);
    m_ownStatus = std::make_unique<OwnStatusLine>(*XRCCTRL(*this, "bmpOwnStatus", wxStaticBitmap),
                                                  *XRCCTRL(*this, "btnOwnStatus", wxButton));
    m_title = std::make_unique<FrameTitle>(*this);
    m_unread = std::make_unique<UnreadAlerts>(*this, *m_title, *m_contactList,
                                              [this](zolt::HostId host) { openChat(host); });
    m_contactList->SetWindowPreparer(
        [this](ContactListItem& item, ChatWindow& window) { prepareChatWindow(item, window); });
    m_statusMenu = GetMenuBar()->FindItem(XRCID("mitStatus"))->GetSubMenu();
    buildStatusMenu();
    // Sized by its inside: a window given its outer size before the window manager has told
    // the decorations' size is first laid out at 2x1 pixels, less than the menu bar needs.
    SetClientSize(198, 328);
    SetMinClientSize(wxSize(180, 120));
    restorePosition();
    ProtoMonitor::OpenIfConfigured(this, m_services.settings, m_services.engine);
    m_services.engine.SetDatagramsWanted(ProtoMonitor::ms_window != nullptr);
    m_services.engine.SetEvtHandler(this);
}

Frame::~Frame() {
    ProtoMonitor::DestroyIfOpen();
    m_services.engine.SetEvtHandler(nullptr);
    savePosition();
}

void Frame::buildStatusMenu() {
    for (int i = 0; i < 3; ++i) {
        m_statusMenu->AppendRadioItem(kStatusIdBase + 1 + i, MenuStatusNames[i], wxEmptyString);
    }
    m_statusMenu->AppendSeparator();
    m_statusMenu->AppendCheckItem(kDescriptionId, "&Description", wxEmptyString);
}

void Frame::appendStatusItems(wxMenu& menu) {
    const int type = m_services.engine.GetStatus().GetType();
    for (int i = 0; i < 3; ++i) {
        menu.AppendRadioItem(kStatusIdBase + 1 + i, MenuStatusNames[i])->Check(type == i + 1);
    }
    menu.AppendSeparator();
    menu.AppendCheckItem(kDescriptionId, "&Description")->Check(m_askDescription);
}

void Frame::restorePosition() {
    WindowPlacement::Request(*this, WindowPlacement::Read(m_services.settings, GetSize()));
}

void Frame::savePosition() {
    WindowPlacement::Write(m_services.settings, GetPosition());
}

void Frame::SetMenuStatus(int type) {
    // Only the three status items: checking an id the menu lacks is an assertion failure in
    // the toolkit, and the id after them belongs to the description toggle.
    if (type < zolt::Status::Available || type > zolt::Status::Busy) {
        return;
    }
    m_statusMenu->Check(kStatusIdBase + type, true);
}

void Frame::OnClose(wxCloseEvent&) {
    close();
}

void Frame::OnQuit(wxCommandEvent&) {
    close();
}

// The window is deleted, and the program ends, only when the event loop is next idle: under
// a flood the bridge would keep it busy with batch after batch, so the batches stop first.
void Frame::close() {
    m_services.engine.SetEvtHandler(nullptr);
    Destroy();
}

void Frame::OnConnect(wxCommandEvent&) {
    m_services.engine.Connect();
}

void Frame::OnConnectUI(wxUpdateUIEvent& event) {
    event.Enable(!m_services.engine.IsConnected());
}

void Frame::OnDisconnect(wxCommandEvent&) {
    m_services.engine.Disconnect();
}

void Frame::OnDisconnectUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.engine.IsConnected());
}

void Frame::OnStatusUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.engine.IsConnected());
}

void Frame::OnProtoMonitor(wxCommandEvent&) {
    ProtoMonitor::Open(this, m_services.engine);
    m_services.engine.SetDatagramsWanted(true);
}

void Frame::OnNetworkDiagnostics(wxCommandEvent&) {
    NetworkWindow::Open(this, m_services.engine);
}

void Frame::OnSettings(wxCommandEvent&) {
    RunSettingsCommand(this, m_services.settings, m_services.engine);
    ShowOwnNick();
    SetMenuStatus(m_services.engine.GetStatus().GetType());
    m_chat = ChatSettings::Read(m_services.settings);
    m_services.history.SetKeeping(m_chat.keepHistory);
}

void Frame::OnAbout(wxCommandEvent&) {
    ShowAboutBox(this);
}

void Frame::OnStatus(wxCommandEvent& event) {
    const int type = event.GetId() - kStatusIdBase;
    const zolt::Status current = m_services.engine.GetStatus();
    // Without the prompt the description stays: turning the prompt off does not clear it.
    std::string description = current.GetDescription();
    if (m_askDescription) {
        wxString text = FromEngineText(description);
        if (!AskDescription(this, text)) {
            // The menu has already moved its check to the item chosen.
            SetMenuStatus(current.GetType());
            return;
        }
        description = ToEngineDescription(text);
    }
    m_services.engine.SetStatus(zolt::Status(static_cast<zolt::Status::Type>(type), description));
}

void Frame::ShowOwnNick() {
    m_title->SetNick(FromEngineName(m_services.engine.GetName()));
}

void Frame::ShowNotices(const std::vector<wxString>& notices) {
    if (notices.empty()) {
        return;
    }
    // All of them went to standard error; the status bar has room for the last.
    wxString text = notices.back();
    if (notices.size() > 1) {
        text += wxString::Format(" (and %zu more on standard error)", notices.size() - 1);
    }
    SetStatusText(text);
}

void Frame::OnDescription(wxCommandEvent& event) {
    m_askDescription = event.IsChecked();
}

void Frame::OnDescriptionUI(wxUpdateUIEvent& event) {
    event.Check(m_askDescription);
}

void Frame::OnContactListItem(wxCommandEvent& event) {
    m_contactList->GetChatWindow(event.GetInt())->Present();
}

// The own status line offers the status menu below itself; offline, the way back online.
void Frame::OnOwnStatus(wxCommandEvent& event) {
    wxWindow* line = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxMenu menu;
    if (m_services.engine.IsConnected()) {
        appendStatusItems(menu);
    } else {
        menu.Append(XRCID("mitConnect"), "&Connect");
    }
    const wxPoint below = line ? ScreenToClient(line->ClientToScreen(wxPoint(0, line->GetSize().y)))
                               : wxDefaultPosition;
    PopupMenu(&menu, below);
}

void Frame::OnOwnStatusUI(wxUpdateUIEvent&) {
    // Whatever changed it (the menu, the settings, the start, a lost connection).
    m_ownStatus->Show(m_services.engine.GetStatus(), m_services.engine.IsConnected());
}

void Frame::OnFind(wxCommandEvent&) {
    m_filter->SetFocus();
    m_filter->SelectAll();
}

void Frame::OnFilterText(wxCommandEvent&) {
    m_contactList->SetFilter(m_filter->GetValue());
}

// Enter in the filter opens the chat of the first peer it shows.
void Frame::OnFilterEnter(wxCommandEvent&) {
    const int item = m_contactList->ItemAt(0);
    if (item < 0) return;
    m_contactList->SelectOnly(item);
    m_contactList->GetChatWindow(item)->Present();
}

// Escape clears the filter, and a second one goes back to the list; Down goes to the list.
void Frame::OnFilterKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !m_filter->IsEmpty()) {
        m_filter->Clear();
    } else if (key == WXK_ESCAPE || key == WXK_DOWN) {
        m_contactList->SetFocus();
        if (m_contactList->CurrentItem() < 0) m_contactList->SelectOnly(m_contactList->ItemAt(0));
    } else {
        event.Skip();
    }
}

void Frame::OnMessageSeveralUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.engine.IsConnected() && !m_contactList->SelectedItems().empty());
}

// One line to each selected peer, each in that peer's chat window and history as if typed
// there; the status bar tells how many it reached.
void Frame::OnMessageSeveral(wxCommandEvent&) {
    const std::vector<int> items = m_contactList->SelectedItems();
    if (items.empty()) {
        SetStatusText("Select the peers first: Ctrl+click or Shift+click their rows");
        return;
    }
    wxTextEntryDialog dialog(this,
                             wxString::Format("Message to %s:", NicksOf(*m_contactList, items)),
                             "Message to several peers");
    if (dialog.ShowModal() != wxID_OK || dialog.GetValue().empty()) return;

    std::vector<int> failed;
    for (int item : items) {
        ChatWindow* window = m_contactList->GetChatWindow(item);
        if (window->Send(dialog.GetValue())) continue;
        // Its window says why; shown, so that the line is not lost unnoticed.
        window->ShowQuietly();
        failed.push_back(item);
    }
    if (failed.empty()) {
        SetStatusText(wxString::Format(
            items.size() == 1 ? "Message sent to %zu peer" : "Message sent to %zu peers",
            items.size()));
    } else {
        SetStatusText(wxString::Format("Message not sent to %s: see their chat windows",
                                       NicksOf(*m_contactList, failed)));
    }
}

void Frame::OnZoltDisconnect(ZoltEvent& event) {
    MarkAllPeersGone(*m_contactList);
    if (event.GetReason() == zolt::SockError) {
        wxLogError("Disconnected. Socket Error!");
    }
}

void Frame::OnZoltPending(ZoltEvent&) {
    PendingEvents::Batch dropped;
    {
        ChatHistory::Batch stored(m_services.history);
        dropped = m_services.engine.DeliverPending(*this);
    }
    if (m_strangerNoticeDue) {
        showStrangerNotice();
    }
    m_unread->BatchDone();
    // A closed monitor stops the datagram events from the next batch on.
    m_services.engine.SetDatagramsWanted(ProtoMonitor::ms_window != nullptr);
    reportDropped(dropped);
}

void Frame::reportDropped(const PendingEvents::Batch& dropped) {
    for (const auto& lines : dropped.linesDropped) {
        const int row = m_contactList->Find(lines.first);
        if (row >= 0) {
            m_contactList->GetChatWindow(row)->CountNotShown(lines.second);
        }
    }
    ProtoMonitor::CountNotShownIfOpen(dropped.datagramsDropped);
    if (dropped.othersDropped > 0) {
        SetStatusText(
            wxString::Format("%zu network updates not shown: too fast", dropped.othersDropped));
    }
}

void Frame::OnZoltSendError(ZoltEvent& event) {
    // The engine reports each cause once while it lasts; the program carries on, so no box.
    const wxString text =
        wxString::Format("Cannot send to %s: %s", zolt::HostIdToString(event.GetHost()),
                         wxSysErrorMsgStr(event.GetError()));
    SetStatusText(text);
    wxMessageOutputStderr().Printf("dravik: %s\n", text);
}

void Frame::OnZoltDataRecv(ZoltEvent& event) {
    ProtoMonitor::AppendIfOpen(event.GetData(), static_cast<unsigned int>(event.GetDataSize()),
                               ProtoMonitor::Incoming, event.GetHost());
}

void Frame::OnZoltDataSend(ZoltEvent& event) {
    ProtoMonitor::AppendIfOpen(event.GetData(), static_cast<unsigned int>(event.GetDataSize()),
                               ProtoMonitor::Outgoing, event.GetHost());
}

void Frame::OnZoltHostConnect(ZoltEvent& event) {
    SetPeerName(*m_contactList, event.GetHost(), FromEngineName(event.GetName()));
}

void Frame::OnZoltHostDisconnect(ZoltEvent& event) {
    MarkPeerGone(*m_contactList, event.GetHost());
}

void Frame::OnZoltStatus(ZoltEvent& event) {
    const zolt::Status& status = event.GetStatus();
    // A stranger beyond the list's room is not listed; its line count says so if it talks.
    SetPeerStatus(*m_contactList, event.GetHost(), status.GetType(),
                  FromEngineText(status.GetDescription()));
}

void Frame::OnZoltMessage(ZoltEvent& event) {
    const zolt::HostId host = event.GetHost();
    const int row = FindOrAddPeer(*m_contactList, host);
    if (row < 0) {
        ++m_unlistedLines;
        m_strangerNoticeDue = true;
        return;
    }
    const wxString text = FromEngineText(event.GetMessage().GetBody());
    const time_t now = wxDateTime::Now().GetTicks();
    ContactListItem& item = m_contactList->m_items[row];
    if (!item.Window && !item.Announced && !m_strangerWindows.Take(WindowBudget::Clock::now())) {
        m_services.history.Record(item.Name, host, false, text, now);
        m_contactList->HoldLine(row, text);
        ++m_heldStrangerLines;
        m_lastStranger = item.Name;
        m_strangerNoticeDue = true;
        m_unread->LineArrived(item, text, false);
        return;
    }
    // Made before the line is stored: a new window shows the stored history, this line after.
    ChatWindow* window = m_contactList->GetChatWindow(row);
    m_services.history.Record(item.Name, host, false, text, now);
    const bool reading = window->IsActive();
    if (!window->IsShown()) {
        if (m_chat.openWindows) window->ShowQuietly();
    } else if (!reading) {
        window->RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
    window->AppendMessage(text, ChatWindow::Incoming);
    if (!reading) m_unread->LineArrived(item, text, m_chat.notify);
}

void Frame::prepareChatWindow(ContactListItem& item, ChatWindow& window) {
    ChatHistory& history = m_services.history;
    if (history.IsKeeping()) {
        // Held lines were stored as they came: the history brings them, and lines that come
        // meanwhile wait for it.
        std::vector<wxString>().swap(item.Held);
        window.AwaitHistory();
        // Shown only if the window still exists when the lines come.
        history.Recent(item.Name, window, [&window](const std::vector<HistoryLine>& lines) {
            window.ShowHistory(lines);
        });
    }
    window.SetUnread(item.Unread);
    const zolt::HostId host = item.Host;
    window.SetReadHandler([this, host] { m_unread->Read(host); });
}

void Frame::openChat(zolt::HostId host) {
    const int row = m_contactList->Find(host);
    if (row >= 0) m_contactList->GetChatWindow(row)->Present();
}

ChatWindow* Frame::windowOf(zolt::HostId host) {
    const int row = m_contactList->Find(host);
    return row >= 0 ? ContactList::WindowOf(m_contactList->m_items[row]) : nullptr;
}

void Frame::OnZoltLineDelivered(ZoltEvent& event) {
    if (ChatWindow* window = windowOf(event.GetHost())) window->MarkDelivered(event.GetLineId());
}

void Frame::OnZoltLineNotDelivered(ZoltEvent& event) {
    ChatWindow* window = windowOf(event.GetHost());
    if (!window) return;
    window->MarkNotDelivered(event.GetLineId());
    // A line sent from a window the user has closed (or to several peers at once): the mark
    // must be seen, so the window comes back, without taking the keyboard.
    window->ShowQuietly();
}

void Frame::showStrangerNotice() {
    // Once per batch: the status bar repaints the whole frame at once.
    m_strangerNoticeDue = false;
    if (m_unlistedLines > 0) {
        SetStatusText(wxString::Format("%zu lines from senders not listed: too many senders",
                                       m_unlistedLines));
    } else if (m_heldStrangerLines > 0) {
        SetStatusText(wxString::Format(
            "%zu messages from senders who have not announced themselves (the last from %s): "
            "open their rows to read them",
            m_heldStrangerLines, ShownLine(m_lastStranger)));
    }
}

}  // namespace vemba
