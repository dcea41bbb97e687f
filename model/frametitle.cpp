/*
 * FrameTitle keeps the nick and the unread count and rebuilds the whole title from both whenever
 * either one changes. The constructor sets the title once at the start.
 */
#include "frametitle.h"

#include <wx/toplevel.h>

#include "showntext.h"

namespace vemba {

FrameTitle::FrameTitle(wxTopLevelWindow& window) : m_window(window) {
    apply();
}

void FrameTitle::SetNick(const wxString& nick) {
    // An unchanged value returns without touching the window.
    if (nick == m_nick) return;
    m_nick = nick;
    apply();
}

void FrameTitle::SetUnread(size_t lines) {
    if (lines == m_unread) return;
    m_unread = lines;
    apply();
}

wxString FrameTitle::Compose(const wxString& nick, size_t unread) {
    wxString title = "dravik";
    if (!nick.empty()) title = ShownLine(nick) + wxString::FromUTF8(" \u2014 ") + title;
    if (unread > 0) title = wxString::Format("(%zu) ", unread) + title;
    return title;
}

void FrameTitle::apply() {
    m_window.SetTitle(Compose(m_nick, m_unread));
}

}  // namespace vemba
