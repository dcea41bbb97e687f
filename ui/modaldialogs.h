#pragma once

#include <wx/modalhook.h>

#include <functional>
#include <set>
#include <vector>

namespace vemba {

// Whether one of the program's modal dialogs is up, and work to do once none is. A window
// shown while a modal dialog is up is stacked above it by the window manager, so a chat
// window that a message would bring up waits until the dialog is answered.
class ModalDialogs : public wxModalDialogHook {
public:
    // Starts watching the modal dialogs; later calls do nothing. Without it, none is ever
    // seen open.
    static void Watch();
    static bool AnyOpen();
    // Runs work at once when no modal dialog is up, else after the last one has closed.
    static void WhenNoneOpen(std::function<void()> work);

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    static ModalDialogs* ms_watch;
    std::set<wxDialog*> m_open;
    std::vector<std::function<void()>> m_waiting;
};

}  // namespace vemba
