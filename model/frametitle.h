#pragma once

#include <wx/string.h>

#include <cstddef>

class wxTopLevelWindow;

namespace vemba {

// The main window's title: the own nick, so that the user tells which identity a window
// is, and the count of lines not read yet: "(3) alice — dravik". Everything that changes
// either part goes through here, so the two never overwrite each other.
class FrameTitle {
public:
    // window outlives the object.
    explicit FrameTitle(wxTopLevelWindow& window);

    // The own nick; empty while it is not known yet.
    void SetNick(const wxString& nick);
    // The lines not read yet, over every chat.
    void SetUnread(size_t lines);

    // "(N) nick — dravik"; without a count when nothing is unread, without the nick and its
    // dash while it is empty.
    static wxString Compose(const wxString& nick, size_t unread);

private:
    void apply();

    wxTopLevelWindow& m_window;
    wxString m_nick;
    size_t m_unread = 0;
};

}  // namespace vemba
