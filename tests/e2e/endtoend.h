#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravikprocess.h"
#include "networkondisplay.h"
#include "peerprocess.h"
#include "tempdir.h"
#include "testnetwork.h"
#include "xsession.h"

// Real dravik programs, each in a network namespace of its own on a private bridge, with its
// own home directory, all showing their windows on one X display and driven with real input
// events; the scripted peer (zolt_peer) runs in further namespaces of the same network.
// Windows are put where none covers another: each program's main window in a row along the
// top, its chat windows to the right of them, one program's below the other's.
class EndToEnd : public NetworkOnDisplay {
protected:
    EndToEnd() : NetworkOnDisplay(4) {}

    std::string NewHome(const std::string& tag);

    std::unique_ptr<PeerProcess> StartPeer(int ns, const std::string& name,
                                           unsigned short port = 8989,
                                           const std::vector<std::string>& extra = {});
    // A program with home as its home directory; one started again with the same home
    // directory gets the same place on the screen.
    std::unique_ptr<DravikProcess> StartDravik(int ns, const std::string& home);
    // A program with a written configuration (with extraConfig at its end, see
    // DravikProcess::AppendConfig) that the peer has seen join.
    std::unique_ptr<DravikProcess> StartListed(int ns, const std::string& nick, PeerProcess& peer,
                                               const std::string& extraConfig = "");

    // The program's main window, moved to its place the first time it is seen.
    unsigned long MainWindow(DravikProcess& program);
    // The program's chat window with peerNick once it is shown, moved to the program's chat
    // place number place.
    unsigned long ChatWindow(DravikProcess& program, const std::string& peerNick, int place);
    // Double-clicks a contact-list row and waits for the chat window it opens.
    unsigned long OpenChat(DravikProcess& program, int row, const std::string& peerNick);
    // The pixel column where the nickname of a contact-list row ends, once the row is drawn;
    // -1 when it never is. Longer text (an unread count) or a bold font moves it right.
    int RowInkEnd(DravikProcess& program, int row);
    // The pixels of a contact-list row's status icon; empty while the row is not drawn.
    std::vector<uint32_t> RowIcon(DravikProcess& program, int row);

    // Puts the focus into a chat window's input field: a click at its left end.
    void FocusInput(unsigned long chat);
    // Types a line into a chat window's input field and sends it with Enter.
    void TypeLine(unsigned long chat, const std::string& text);
    // The same through the clipboard (ctrl+v), for text that would take long to type.
    void PasteLine(unsigned long chat, const std::string& text);

    // The conversation pane's text: it fills the top of the chat window.
    std::string Conversation(unsigned long chat);
    // Waits until the conversation holds a line "<time> label: text<mark>". Without a mark
    // any of the delivery marks of ConversationLine (or none) may end the line; with one,
    // exactly that ("" for none). seen receives the last conversation read when the line never
    // came.
    bool ShowsLine(unsigned long chat, const std::string& label, const std::string& text,
                   std::string* seen = nullptr, const std::optional<std::string>& mark = {},
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(7000));

    std::vector<std::unique_ptr<TempDir>> m_homes;

private:
    // The first pixel row of the main window's contact list: as found together with a drawn
    // row, and remembered from then on (a selected row hides it), else measured now.
    int ListTop(unsigned long mainWindow, const XSession::Image& image);
    // Waits until row has been drawn. Until a row has been seen, the list is looked for in
    // every picture anew: a window just mapped, moved or raised may still show stale pixels.
    bool RowShown(unsigned long mainWindow, int row);
    int Slot(const DravikProcess& program) const;

    std::map<unsigned long, int> m_listTops;
    std::map<std::string, int> m_slots;  // home directories in the order first started
    std::set<unsigned long> m_placed;    // windows already moved to their place
};
