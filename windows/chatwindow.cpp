#include "chatwindow.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/xrc/xmlres.h>

#include <string>

#include "app.h"
#include "textconv.h"
#include "zolt/message.h"

namespace vemba {

namespace {

const wxColour IncomingColour(0, 255, 0);
const wxColour OutgoingColour(255, 0, 0);
const wxColour NoteColour(192, 192, 192);

// The text as the pane can show it: the native control drops a whole insertion that holds
// a NUL character, which a peer's message may carry, so each becomes U+FFFD.
wxString displayable(const wxString& text) {
    wxString shown = text;
    shown.Replace(wxString(wxUniChar(0)), wxString(wxUniChar(0xFFFD)));
    return shown;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ChatWindow, wxDialog)
    EVT_CLOSE(ChatWindow::OnClose)
    EVT_BUTTON(XRCID("btnSend"), ChatWindow::OnSend)
wxEND_EVENT_TABLE();
// clang-format on

ChatWindow::ChatWindow(wxWindow* parent, const wxString& name, zolt::HostId host)
    : m_txtConversation(nullptr),
      m_txtMessage(nullptr),
      m_btnSend(nullptr),
      m_peerName(name),
      m_peerHost(host) {
    wxXmlResource::Get()->LoadDialog(this, parent, "ChatDialog");
    m_txtConversation = wxDynamicCast(FindWindow(XRCID("txtConversation")), wxTextCtrl);
    m_txtMessage = wxDynamicCast(FindWindow(XRCID("txtMessage")), wxTextCtrl);
    m_btnSend = wxDynamicCast(FindWindow(XRCID("btnSend")), wxButton);
    SetTitle(titleFor(name));
    if (m_txtMessage) {
        m_txtMessage->Bind(wxEVT_CHAR, &ChatWindow::OnChar, this);
        m_txtMessage->SetFocus();
    }
}

void ChatWindow::AppendMessage(const wxString& text, MessageType type) {
    appendLine(text, type, wxEmptyString);
}

void ChatWindow::SetPeerName(const wxString& name) {
    m_peerName = name;
    SetTitle(titleFor(name));
}

wxString ChatWindow::titleFor(const wxString& name) {
    return "Chat - " + name;
}

void ChatWindow::appendLine(const wxString& text, MessageType type, const wxString& note) {
    if (!m_txtConversation) return;
    appendTime();
    m_txtConversation->SetDefaultStyle(wxTextAttr(colourFor(type)));
    m_txtConversation->AppendText(" " + displayable(labelFor(type)));
    m_txtConversation->SetDefaultStyle(wxTextAttr(*wxBLACK));
    m_txtConversation->AppendText(": " + displayable(text));
    if (!note.empty()) {
        m_txtConversation->SetDefaultStyle(wxTextAttr(NoteColour));
        m_txtConversation->AppendText(note);
        m_txtConversation->SetDefaultStyle(wxTextAttr(*wxBLACK));
    }
    m_txtConversation->AppendText("\n");
    scrollToEnd();
}

void ChatWindow::appendNotice(const wxString& notice) {
    if (!m_txtConversation) return;
    appendTime();
    m_txtConversation->SetDefaultStyle(wxTextAttr(NoteColour));
    m_txtConversation->AppendText(" " + notice);
    m_txtConversation->SetDefaultStyle(wxTextAttr(*wxBLACK));
    m_txtConversation->AppendText("\n");
    scrollToEnd();
}

void ChatWindow::appendTime() {
    m_txtConversation->AppendText(wxDateTime::Now().Format("%X"));
}

void ChatWindow::scrollToEnd() {
    m_txtConversation->ScrollLines(m_txtConversation->GetScrollRange(wxVERTICAL) -
                                   m_txtConversation->GetScrollPos(wxVERTICAL));
}

wxColour ChatWindow::colourFor(MessageType type) {
    switch (type) {
        case Incoming:
            return IncomingColour;
        case Outgoing:
            return OutgoingColour;
    }
    return NoteColour;
}

wxString ChatWindow::labelFor(MessageType type) const {
    switch (type) {
        case Incoming:
            return m_peerName;
        case Outgoing:
            return "me";
    }
    return "unknown";
}

void ChatWindow::OnSend(wxCommandEvent&) {
    if (!m_txtMessage) return;
    const wxString text = m_txtMessage->GetValue();
    if (text.empty()) return;

    std::string body;
    if (!TryToEngineText(text, body)) {
        // Sending an empty body would look delivered; keep the text so nothing is lost.
        appendNotice(
            "Message not sent: it cannot be converted to the system's character encoding.");
        m_txtMessage->SetFocus();
        return;
    }

    if (wxGetApp().m_client.Send(zolt::Message(body), m_peerHost)) {
        AppendMessage(text, Outgoing);
    } else {
        appendLine(text, Outgoing,
                   wxGetApp().m_client.IsConnected() ? " (not sent: network error)"
                                                     : " (not sent: not connected)");
    }
    m_txtMessage->Clear();
    m_txtMessage->SetFocus();
}

void ChatWindow::OnChar(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_RETURN || event.ShiftDown() || !m_btnSend) {
        event.Skip();
        return;
    }
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, m_btnSend->GetId());
    click.SetEventObject(m_btnSend);
    ProcessEvent(click);
}

void ChatWindow::OnClose(wxCloseEvent&) {
    Show(false);
}

}  // namespace vemba
