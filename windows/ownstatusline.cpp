#include "ownstatusline.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/xrc/xmlres.h>

#include "statustext.h"
#include "textconv.h"

namespace vemba {

namespace {

const char* const IconNames[] = {"unavailableIcon", "availableIcon", "awayIcon", "busyIcon"};

// The bitmap's and the button's own margins, beside the label.
const int kLabelMargin = 40;

}  // namespace

OwnStatusLine::OwnStatusLine(wxButton& button) : m_button(button) {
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

    m_text = connected ? StatusSummary(type, description) : wxString("Offline");
    const int icon = type >= 0 && type < 4 ? type : 0;
    m_button.SetBitmap(wxXmlResource::Get()->LoadBitmap(IconNames[icon]));
    m_button.SetToolTip(m_text + "\nClick to change your status");
    fitLabel();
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
        room > 0 ? wxControl::Ellipsize(m_text, dc, wxELLIPSIZE_END, room) : m_text;
    // Mnemonics are not wanted: an "&" in a description is shown as it is.
    if (label != m_button.GetLabelText()) m_button.SetLabelText(label);
}

}  // namespace vemba
