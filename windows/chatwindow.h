#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "zolt/defs.h"

class wxButton;

namespace vemba {

// The conversation with one peer: the pane with time-stamped, labelled lines, the input
// field and the send button. Closing only hides it; the contact list destroys it.
class ChatWindow : public wxDialog {
public:
    enum MessageType { Incoming = 0, Outgoing = 1 };

    ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host);
    ~ChatWindow() override = default;

    // Appends "time label: text" and scrolls to the end.
    void AppendMessage(const wxString& text, MessageType type);
    // The peer announced another name: the title and the label of its later lines show it;
    // the lines already written keep the name they were written with.
    void SetPeerName(const wxString& name);

    void OnSend(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

private:
    static wxString titleFor(const wxString& name);
    // The line of AppendMessage with a grey note after the text, such as why it was not sent.
    void appendLine(const wxString& text, MessageType type, const wxString& note);
    // A line of its own in grey: something the user needs to know about this window.
    void appendNotice(const wxString& notice);
    void appendTime();
    void scrollToEnd();
    wxString labelFor(MessageType type) const;
    static wxColour colourFor(MessageType type);

    wxTextCtrl* m_txtConversation;
    wxTextCtrl* m_txtMessage;
    wxButton* m_btnSend;
    wxString m_peerName;
    zolt::HostId m_peerHost;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vemba
