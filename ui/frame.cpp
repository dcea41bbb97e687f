/*
 * Builds the main window from the "VembaFrame" resource and wires up its parts: the contact list
 * and its filter box, the own-status line, the title, the unread alerts and the MainPresenter. The
 * event table routes menu commands, UI-update queries and the engine's Zolt events to the handlers
 * below. Most Zolt handlers pass the event's fields straight to the presenter. The presenter
 * answers through the MainView overrides at the end of the file (ChatOf, CountUnread, BatchDone
 * and the status and error text). The frame becomes the engine's event handler only at the end of
 * the constructor, and stops being it before it is destroyed.
 */
#include "frame.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/statbmp.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include "aboutbox.h"
#include "chatsettings.h"
#include "chatwindow.h"
#include "contactlist.h"
#include "engineevents.h"
#include "frametitle.h"
#include "mainpresenter.h"
#include "modaldialogs.h"
#include "networkwindow.h"
#include "ownpeer.h"
#include "ownstatusline.h"
#include "protomonitor.h"
#include "settingscommand.h"
#include "textconv.h"
#include "unreadalerts.h"
#include "windowplacement.h"

namespace vemba {

namespace {

// Menu ids of the status items: the base plus the status type, and the description toggle.
const int kStatusIdBase = 6000;
// Status items take ids 6001 to 6003, the base plus types 1 to 3, so the toggle takes the next id.
const int kDescriptionId = 6004;

// Indexed by status type minus one, both here and in appendStatusItems; '&' marks the mnemonic
// letter.
const wxString MenuStatusNames[3] = {"&Available", "A&way", "&Busy"};

// Asks for a status description, offering current; false when the user cancels.
bool AskDescription(wxWindow* parent, wxString& description) {
    // The dialog is pre-filled with the current description, so OK without editing keeps it.
    wxTextEntryDialog dialog(parent, "Status description:", "Description", description);
    if (dialog.ShowModal() != wxID_OK) return false;
    description = dialog.GetValue();
    return true;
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
      m_askDescription(true) {
    // The XRCCTRL lookups below find nothing until the layout has been loaded here.
    wxXmlResource::Get()->LoadFrame(this, parent, "VembaFrame");
    ModalDialogs::Watch();
    m_contactList = XRCCTRL(*this, "cstContactList", ContactList);
    m_contactList->SetServices(m_services);
    m_filter = XRCCTRL(*this, "txtFilter", wxTextCtrl);
    // Key-down events do not travel up to the frame, so the filter's keys are bound on the text
    // control itself.
    m_filter->Bind(wxEVT_KEY_DOWN, &Frame::OnFilterKey, this);
    m_ownStatus = std::make_unique<OwnStatusLine>(*XRCCTRL(*this, "bmpOwnStatus", wxStaticBitmap),
                                                  *XRCCTRL(*this, "btnOwnStatus", wxButton));
    m_title = std::make_unique<FrameTitle>(*this);
    m_unread = std::make_unique<UnreadAlerts>(*this, *m_title, *m_contactList,
                                              [this](zolt::HostId host) { openChat(host); });
    // The presenter gets the views it drives and the chat settings as stored at start-up;
    // OnSettings hands it later changes.
    m_presenter = std::make_unique<MainPresenter>(*this, *m_contactList, m_services.events,
                                                  m_services.history,
                                                  ChatSettings::Read(m_services.settings));
    // Each chat window is passed to prepareChatWindow when the contact list creates it.
    m_contactList->SetWindowPreparer(
        [this](ContactListItem& item, ChatWindow& window) { prepareChatWindow(item, window); });
    // Expects the resource's "mitStatus" item to carry a submenu; the menu bar owns it.
    m_statusMenu = GetMenuBar()->FindItem(XRCID("mitStatus"))->GetSubMenu();
    buildStatusMenu();
    // Sized by its inside: a window given its outer size before the window manager has told
    // the decorations' size is first laid out at 2x1 pixels, less than the menu bar needs.
    SetClientSize(198, 328);
    SetMinClientSize(wxSize(180, 120));
    // Runs after SetClientSize, so GetSize passes the size just set to the stored-placement read.
    restorePosition();
    // Reopens the protocol monitor at start-up when the settings ask for it.
    ProtoMonitor::OpenIfConfigured(this, m_services.settings, m_services.datagrams);
    // Done last, so no engine event arrives before the presenter and the lists it forwards to
    // exist.
    m_services.events.SetEvtHandler(this);
}

Frame::~Frame() {
    // The monitor goes first, and the handler is unset, so that events no longer reach a window
    // being torn down.
    ProtoMonitor::DestroyIfOpen();
    m_services.events.SetEvtHandler(nullptr);
    // Only the position is written; the size is not.
    savePosition();
}

void Frame::buildStatusMenu() {
    // Type i + 1 gets id 6001 + i, so OnStatus can recover the type by subtracting the base.
    for (int i = 0; i < 3; ++i) {
        m_statusMenu->AppendRadioItem(kStatusIdBase + 1 + i, MenuStatusNames[i], wxEmptyString);
    }
    m_statusMenu->AppendSeparator();
    // Its check mark is kept in step with m_askDescription by OnDescriptionUI.
    m_statusMenu->AppendCheckItem(kDescriptionId, "&Description", wxEmptyString);
}

void Frame::appendStatusItems(wxMenu& menu) {
    const int type = m_services.self.GetStatus().GetType();
    for (int i = 0; i < 3; ++i) {
        // The pop-up reuses the menu bar's ids, so OnStatus and OnDescription handle both menus.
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
    // Type 2, for example, checks id 6002, the second radio item.
    m_statusMenu->Check(kStatusIdBase + type, true);
}

void Frame::OnClose(wxCloseEvent&) {
    // The close box and the Exit command both take the same path.
    close();
}

void Frame::OnQuit(wxCommandEvent&) {
    close();
}

// The window is deleted, and the program ends, only when the event loop is next idle: under
// a flood the bridge would keep it busy with batch after batch, so the batches stop first.
void Frame::close() {
    m_services.events.SetEvtHandler(nullptr);
    Destroy();
}

void Frame::OnConnect(wxCommandEvent&) {
    m_services.self.Connect();
}

void Frame::OnConnectUI(wxUpdateUIEvent& event) {
    // Connect is enabled only while offline; Disconnect and the status submenu only while online.
    event.Enable(!m_services.self.IsConnected());
}

void Frame::OnDisconnect(wxCommandEvent&) {
    m_services.self.Disconnect();
}

void Frame::OnDisconnectUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.self.IsConnected());
}

void Frame::OnStatusUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.self.IsConnected());
}

void Frame::OnProtoMonitor(wxCommandEvent&) {
    ProtoMonitor::Open(this, m_services.datagrams);
}

void Frame::OnNetworkDiagnostics(wxCommandEvent&) {
    NetworkWindow::Open(this, m_services.network);
}

void Frame::OnSettings(wxCommandEvent&) {
    // The settings command may change the nick, the status and the chat settings, so all three are
    // shown again afterwards.
    RunSettingsCommand(this, m_services.settings, m_services.self);
    ShowOwnNick();
    SetMenuStatus(m_services.self.GetStatus().GetType());
    m_presenter->ApplySettings(ChatSettings::Read(m_services.settings));
}

void Frame::OnAbout(wxCommandEvent&) {
    ShowAboutBox(this);
}

void Frame::OnStatus(wxCommandEvent& event) {
    // Ids 6001 to 6003 give types 1 to 3.
    const int type = event.GetId() - kStatusIdBase;
    // Kept so that a cancelled prompt can put the menu's check back on the old status.
    const zolt::Status current = m_services.self.GetStatus();
    // Without the prompt the description stays: turning the prompt off does not clear it.
    std::string description = current.GetDescription();
    if (m_askDescription) {
        // Converted to wxString for the dialog, then back to the engine's form before sending.
        wxString text = FromEngineText(description);
        if (!AskDescription(this, text)) {
            // The menu has already moved its check to the item chosen.
            SetMenuStatus(current.GetType());
            return;
        }
        description = ToEngineDescription(text);
    }
    // The description is unchanged here when the prompt is off.
    m_services.self.SetStatus(zolt::Status(static_cast<zolt::Status::Type>(type), description));
}

void Frame::ShowOwnNick() {
    m_title->SetNick(FromEngineName(m_services.self.GetName()));
}

void Frame::ShowNotices(const std::vector<wxString>& notices) {
    if (notices.empty()) {
        return;
    }
    // All of them went to standard error; the status bar has room for the last.
    wxString text = notices.back();
    if (notices.size() > 1) {
        // With three notices, the last one is shown followed by " (and 2 more on standard error)".
        text += wxString::Format(" (and %zu more on standard error)", notices.size() - 1);
    }
    SetStatusText(text);
}

void Frame::OnDescription(wxCommandEvent& event) {
    // The menus' check marks follow this value through OnDescriptionUI.
    m_askDescription = event.IsChecked();
}

void Frame::OnDescriptionUI(wxUpdateUIEvent& event) {
    event.Check(m_askDescription);
}

void Frame::OnContactListItem(wxCommandEvent& event) {
    // The event's integer is the list row that was double-clicked.
    m_contactList->GetChatWindow(event.GetInt())->Present();
}

// The own status line offers the status menu below itself; offline, the way back online.
void Frame::OnOwnStatus(wxCommandEvent& event) {
    // When the sender is not a window, the menu opens at the default position instead of below the
    // line.
    wxWindow* line = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxMenu menu;
    if (m_services.self.IsConnected()) {
        appendStatusItems(menu);
    } else {
        // Uses the menu bar's Connect id, so OnConnect handles it.
        menu.Append(XRCID("mitConnect"), "&Connect");
    }
    // The line's bottom-left corner, (0, height) in its own coordinates, mapped through screen
    // coordinates into the frame's client coordinates.
    const wxPoint below = line ? ScreenToClient(line->ClientToScreen(wxPoint(0, line->GetSize().y)))
                               : wxDefaultPosition;
    PopupMenu(&menu, below);
}

void Frame::OnOwnStatusUI(wxUpdateUIEvent&) {
    // Whatever changed it (the menu, the settings, the start, a lost connection).
    m_ownStatus->Show(m_services.self.GetStatus(), m_services.self.IsConnected());
}

void Frame::OnFind(wxCommandEvent&) {
    m_filter->SetFocus();
    // Selecting the text lets the next keystrokes replace the old filter.
    m_filter->SelectAll();
}

void Frame::OnFilterText(wxCommandEvent&) {
    // Each edit of the filter filters the list again.
    m_contactList->SetFilter(m_filter->GetValue());
}

// Enter in the filter opens the chat of the first peer it shows.
void Frame::OnFilterEnter(wxCommandEvent&) {
    // Negative when the filter hides every row; then nothing opens.
    const int item = m_contactList->ItemAt(0);
    if (item < 0) return;
    // The selection moves to the row whose chat opens.
    m_contactList->SelectOnly(item);
    m_contactList->GetChatWindow(item)->Present();
}

// Escape clears the filter, and a second one goes back to the list; Down goes to the list.
void Frame::OnFilterKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !m_filter->IsEmpty()) {
        // Clear sends a text event, so OnFilterText shows the whole list again; only the next
        // Escape moves focus.
        m_filter->Clear();
    } else if (key == WXK_ESCAPE || key == WXK_DOWN) {
        m_contactList->SetFocus();
        // With no current row, focus arrives on the first row shown.
        if (m_contactList->CurrentItem() < 0) m_contactList->SelectOnly(m_contactList->ItemAt(0));
    } else {
        // Other keys go on to the text control's normal handling.
        event.Skip();
    }
}

void Frame::OnMessageSeveralUI(wxUpdateUIEvent& event) {
    event.Enable(m_services.self.IsConnected() && !m_contactList->SelectedItems().empty());
}

// One line to each selected peer, each in that peer's chat window and history as if typed
// there.
void Frame::OnMessageSeveral(wxCommandEvent&) {
    const std::vector<int> items = m_contactList->SelectedItems();
    // No question means the presenter refuses the send, so no dialog is shown.
    const std::optional<wxString> question = m_presenter->AskForSeveral(items);
    if (!question) return;
    wxTextEntryDialog dialog(this, *question, "Message to several peers");
    // Cancel or empty text sends nothing.
    if (dialog.ShowModal() != wxID_OK || dialog.GetValue().empty()) return;
    m_presenter->SendToSeveral(items, dialog.GetValue());
}

void Frame::OnZoltDisconnect(ZoltEvent& event) {
    m_presenter->Disconnected(event.GetReason());
}

void Frame::OnZoltPending(ZoltEvent&) {
    // The presenter takes the queued batch and calls back ChatOf, CountUnread and BatchDone on
    // this view while it works.
    m_presenter->TakeBatch(*this);
}

void Frame::OnZoltSendError(ZoltEvent& event) {
    m_presenter->SendFailed(event.GetHost(), event.GetError());
}

void Frame::OnZoltDataRecv(ZoltEvent& event) {
    // Each raw datagram goes to the monitor only when it is open, tagged with its direction and
    // host.
    ProtoMonitor::AppendIfOpen(event.GetData(), static_cast<unsigned int>(event.GetDataSize()),
                               ProtoMonitor::Incoming, event.GetHost());
}

void Frame::OnZoltDataSend(ZoltEvent& event) {
    ProtoMonitor::AppendIfOpen(event.GetData(), static_cast<unsigned int>(event.GetDataSize()),
                               ProtoMonitor::Outgoing, event.GetHost());
}

void Frame::OnZoltHostConnect(ZoltEvent& event) {
    m_presenter->PeerAnnounced(event.GetHost(), event.GetName());
}

void Frame::OnZoltHostDisconnect(ZoltEvent& event) {
    m_presenter->PeerLeft(event.GetHost());
}

void Frame::OnZoltStatus(ZoltEvent& event) {
    m_presenter->PeerStatus(event.GetHost(), event.GetStatus());
}

void Frame::OnZoltMessage(ZoltEvent& event) {
    // The arrival time is taken when the frame handles the event.
    m_presenter->LineArrived(event.GetHost(), event.GetMessage().GetBody(),
                             MainPresenter::Clock::now());
}

void Frame::OnZoltLineDelivered(ZoltEvent& event) {
    m_presenter->LineDelivered(event.GetHost(), event.GetLineId());
}

void Frame::OnZoltLineNotDelivered(ZoltEvent& event) {
    m_presenter->LineNotDelivered(event.GetHost(), event.GetLineId());
}

void Frame::prepareChatWindow(ContactListItem& item, ChatWindow& window) {
    // The presenter fills the window first; the read handler is installed after.
    m_presenter->PrepareChat(item, window);
    const zolt::HostId host = item.Host;
    // The host is captured by value, so the handler does not depend on item staying alive.
    window.SetReadHandler([this, host] { m_unread->Read(host); });
}

void Frame::openChat(zolt::HostId host) {
    // Find returns a negative row for a host the list lacks; then no chat opens.
    const int row = m_contactList->Find(host);
    if (row >= 0) m_contactList->GetChatWindow(row)->Present();
}

ChatView& Frame::ChatOf(int item) {
    return *m_contactList->GetChatWindow(item);
}

void Frame::CountUnread(ContactListItem& item, const wxString& text, bool notify) {
    m_unread->LineArrived(item, text, notify);
}

void Frame::BatchDone() {
    m_unread->BatchDone();
}

void Frame::CountDatagramsNotShown(size_t count) {
    ProtoMonitor::CountNotShownIfOpen(count);
}

void Frame::ShowStatusText(const wxString& text) {
    SetStatusText(text);
}

void Frame::ShowError(const wxString& text) {
    // The text is passed as an argument to "%s", so any '%' it contains is not read as a format
    // directive.
    wxLogError("%s", text);
}

}  // namespace vemba
