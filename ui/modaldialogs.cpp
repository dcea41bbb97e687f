#include "modaldialogs.h"

#include <wx/app.h>

namespace vemba {

ModalDialogs* ModalDialogs::ms_watch = nullptr;

void ModalDialogs::Watch() {
    static ModalDialogs watch;
    if (ms_watch) return;
    ms_watch = &watch;
    watch.Register();
}

bool ModalDialogs::AnyOpen() {
    return ms_watch && !ms_watch->m_open.empty();
}

void ModalDialogs::WhenNoneOpen(std::function<void()> work) {
    if (!AnyOpen()) {
        work();
        return;
    }
    ms_watch->m_waiting.push_back(std::move(work));
}

int ModalDialogs::Enter(wxDialog* dialog) {
    m_open.insert(dialog);
    return wxID_NONE;
}

void ModalDialogs::Exit(wxDialog* dialog) {
    // Another hook may have answered a dialog this one never saw enter.
    if (m_open.erase(dialog) == 0 || !m_open.empty() || m_waiting.empty()) return;
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    // After the dialog has gone from the screen.
    wxTheApp->CallAfter([waiting] {
        for (const auto& work : waiting) work();
    });
}

}  // namespace vemba
