#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vemba {

// Desktop notifications of new chat messages, through the desktop's notification service
// (freedesktop notifications over the session bus, by libnotify). One notification per key:
// a newer one for the same key replaces the shown one. Without a notification service the
// program carries on: the first failure goes to the debug log, nothing is shown.
class Notifier {
public:
    explicit Notifier(wxWindow* parent);  // parent: the main frame
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Shows (or replaces: one notification per key, not a pile) a notification with
    // title and body; body cut sensibly (at most ~200 characters, at a word boundary where
    // there is one, an ellipsis "…" when cut; line breaks become spaces). onClick runs on
    // the GUI thread when the user clicks the notification (its default action).
    void Notify(uint32_t key, const wxString& title, const wxString& body,
                std::function<void()> onClick);
    // A service that did not answer is asked again only after RetryAfter.
    static constexpr std::chrono::seconds RetryAfter{30};
    // Withdraws the notification of key, if shown (the user has read the chat).
    void Withdraw(uint32_t key);
    // The body as it will be shown (for tests).
    static wxString CutBody(const wxString& body);

private:
    struct Shown;  // one notification of the service and what its click does

    bool ready();
    std::unique_ptr<Shown> create(const wxString& title, const wxString& text) const;
    bool show(Shown& shown);
    // The body as the service reads it: escaped where it takes markup.
    wxString serviceText(const wxString& body);
    void reportFailure(const wxString& reason);

    wxWindow* m_parent;  // not owned; clicks are run from its event queue
    std::map<uint32_t, std::unique_ptr<Shown>> m_shown;
    bool m_markupKnown = false;
    bool m_bodyMarkup = false;
    bool m_failureReported = false;
    // After a failed show, none is tried before this: without a session bus each try starts
    // dbus-launch, a fork on the GUI thread for every line that arrives.
    std::chrono::steady_clock::time_point m_retryAfter;
};

}  // namespace vemba
