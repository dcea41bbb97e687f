#include "ownstatusline.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/xrc/xmlres.h>

#include "showntext.h"
#include "statustext.h"
#include "textconv.h"

namespace vemba {

namespace {

const char* const IconNames[] = {"unavailableIcon", "availableIcon", "awayIcon", "busyIcon"};

// The button's own margins, beside the label.
const int kLabelMargin = 16;

}  // namespace

OwnStatusLine::OwnStatusLine(wxStaticBitmap& icon, wxButton& button)
    : m_icon(icon), m_button(button) {
    m_icon.Bind(wxEVT_LEFT_DOWN, &OwnStatusLine::OnIconClick, this);
    // As narrow as the window wants: a long description is cut, not the window widened.
    m_button.SetMinSize(wxSize(1, -1));
    m_button.Bind(wxEVT_SIZE, &OwnStatusLine::OnSize, this);
}

void OwnStatusLine::Show(const zolt::Status& status, bool connected) {
    const int type = connected ? status.GetType() : zolt::Status::Unknown;
    const wxString description = connected ? FromEngineText(status.GetDescription()) : wxString();
    if (type == m_type && description == m_description && connected == m_connected) return;
    m_type = type;
    m_description = description;
    m_connected = connected;

    m_text = connected ? ShownLine(StatusSummary(type, description)) : wxString("Offline");
    const int icon = type >= 0 && type < 4 ? type : 0;
    m_icon.SetBitmap(wxXmlResource::Get()->LoadBitmap(IconNames[icon]));
    m_button.SetToolTip(m_text + "\nClick to change your status");
    fitLabel();
}

// A click on the icon is a press of the button.
void OwnStatusLine::OnIconClick(wxMouseEvent&) {
    wxCommandEvent press(wxEVT_BUTTON, m_button.GetId());
    press.SetEventObject(&m_button);
    m_button.GetEventHandler()->ProcessEvent(press);
}

void OwnStatusLine::OnSize(wxSizeEvent& event) {
    event.Skip();
    fitLabel();
}

void OwnStatusLine::fitLabel() {
    wxClientDC dc(&m_button);
    dc.SetFont(m_button.GetFont());
    const int room = m_button.GetSize().x - kLabelMargin;
    const wxString label =
        room > 0 ? wxControl::Ellipsize(m_text, dc, wxELLIPSIZE_END, room, wxELLIPSIZE_FLAGS_NONE)
                 : m_text;
    // Mnemonics are not wanted: an "&" in a description is shown as it is.
    if (label != m_button.GetLabelText()) m_button.SetLabelText(label);
}

}  // namespace vemba
