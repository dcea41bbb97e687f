#pragma once

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

#include "mainview.h"
#include "services.h"
#include "zoltevent.h"

namespace vemba {

class ChatWindow;
class ContactList;
struct ContactListItem;
class FrameTitle;
class MainPresenter;
class OwnStatusLine;
class UnreadAlerts;

// The program's only frame: the contact list, the menus, and the destination of every
// protocol event the bridge queues. It shows and forwards: what an event or a command
// decides, the presenter (MainPresenter) decides, and tells the frame what to show.
class Frame : public wxFrame, public MainView {
public:
    // services outlive the window.
    Frame(wxWindow* parent, Services services);
    ~Frame() override;

    // Checks the status menu's item of status type; a type without an item changes nothing.
    void SetMenuStatus(int type);
    // Problems the program carried on from at start-up (a setting it could not use).
    void ShowNotices(const std::vector<wxString>& notices);
    // The engine's nick in the title: once the engine has it, and whenever it may change.
    void ShowOwnNick();

    void OnClose(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnConnectUI(wxUpdateUIEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnDisconnectUI(wxUpdateUIEvent& event);
    void OnStatusUI(wxUpdateUIEvent& event);
    void OnProtoMonitor(wxCommandEvent& event);
    void OnNetworkDiagnostics(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnStatus(wxCommandEvent& event);
    void OnDescription(wxCommandEvent& event);
    void OnDescriptionUI(wxUpdateUIEvent& event);
    void OnContactListItem(wxCommandEvent& event);
    void OnOwnStatus(wxCommandEvent& event);
    void OnOwnStatusUI(wxUpdateUIEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFilterText(wxCommandEvent& event);
    void OnFilterEnter(wxCommandEvent& event);
    void OnFilterKey(wxKeyEvent& event);
    void OnMessageSeveral(wxCommandEvent& event);
    void OnMessageSeveralUI(wxUpdateUIEvent& event);
    void OnZoltDisconnect(ZoltEvent& event);
    void OnZoltDataRecv(ZoltEvent& event);
    void OnZoltDataSend(ZoltEvent& event);
    void OnZoltHostConnect(ZoltEvent& event);
    void OnZoltHostDisconnect(ZoltEvent& event);
    void OnZoltStatus(ZoltEvent& event);
    void OnZoltMessage(ZoltEvent& event);
    void OnZoltSendError(ZoltEvent& event);
    void OnZoltLineDelivered(ZoltEvent& event);
    void OnZoltLineNotDelivered(ZoltEvent& event);
    void OnZoltPending(ZoltEvent& event);

    ChatView& ChatOf(int item) override;
    void CountUnread(ContactListItem& item, const wxString& text, bool notify) override;
    void BatchDone() override;
    void CountDatagramsNotShown(size_t count) override;
    void ShowStatusText(const wxString& text) override;
    void ShowError(const wxString& text) override;

private:
    void close();
    void buildStatusMenu();
    // The status entries (and the description toggle) appended to menu, the current one checked.
    void appendStatusItems(wxMenu& menu);
    void restorePosition();
    void savePosition();
    // A new chat window gets its history and learns when the user reads it.
    void prepareChatWindow(ContactListItem& item, ChatWindow& window);
    void openChat(zolt::HostId host);

    const Services m_services;
    wxMenu* m_statusMenu;        // the "mitStatus" submenu; owned by the menu bar
    ContactList* m_contactList;  // a child window
    wxTextCtrl* m_filter;        // a child window: the filter box above the list
    bool m_askDescription;       // whether choosing a status prompts for a description
    std::unique_ptr<FrameTitle> m_title;
    std::unique_ptr<OwnStatusLine> m_ownStatus;
    std::unique_ptr<UnreadAlerts> m_unread;
    std::unique_ptr<MainPresenter> m_presenter;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
