#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// GLib's types, declared as GLib does, so that users of the notifier need not see GIO.
typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;

namespace vemba {

// Desktop notifications of new chat messages, through the desktop's notification service
// (freedesktop notifications on the session bus). One notification per key: a newer one for
// the same key replaces the shown one. Nothing here waits for the service: every call to it
// is asynchronous, with a short time-out, and its answers come back on the GUI thread
// through GLib's main loop, which wxGTK runs. A service that is missing or hangs costs the
// window nothing: the first failure goes to the log, nothing is shown, and nothing is asked
// of the service for RetryAfter.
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
    // Returns at once; at most MaxWaiting keys wait for the service, the oldest are dropped.
    void Notify(uint32_t key, const wxString& title, const wxString& body,
                std::function<void()> onClick);
    // Withdraws the notification of key, if shown (the user has read the chat).
    void Withdraw(uint32_t key);

    // A service that did not answer is asked again only after RetryAfter.
    static constexpr std::chrono::seconds RetryAfter{30};
    // How long one call may wait for the service's answer.
    static constexpr std::chrono::milliseconds CallTimeout{2000};
    // Notifications handed in and not yet sent, and calls the service has not yet answered.
    static constexpr size_t MaxWaiting = 16;
    static constexpr size_t MaxInFlight = 4;

    // The body as it will be shown (for tests).
    static wxString CutBody(const wxString& body);
    // Requests not yet done: waiting, in flight, or the connection being made (for tests).
    size_t Outstanding() const;
    // Notifications dropped because too many waited (for tests).
    size_t Dropped() const { return m_dropped; }

private:
    struct Request {
        wxString title;
        wxString text;  // cut, one line, not yet escaped
        std::function<void()> onClick;
    };
    // What the notifier knows of one key's notification.
    struct Chat {
        uint32_t id = 0;         // the service's id, 0 before its first answer
        bool open = false;       // shown and not closed since, by us or by the service
        bool inFlight = false;   // a Notify call is unanswered
        bool withdrawn = false;  // withdrawn while in flight: closed once the id comes
        std::optional<Request> waiting;
        std::function<void()> onClick;  // of the notification shown
    };
    class Callback;  // a call's answer, for the notifier if it still exists

    void connect();
    void pump();
    void send(uint32_t key, Chat& chat);
    void closeOnService(uint32_t id);
    void connected(GDBusConnection* bus);
    void askCapabilities();
    void capabilitiesKnown(std::optional<bool> bodyMarkup, const wxString& failure);
    void notified(uint32_t key, std::optional<uint32_t> id, const wxString& failure);
    void actionInvoked(uint32_t id, const char* action);
    void closedByService(uint32_t id);
    void failed(const wxString& reason);
    void unqueue(uint32_t key);      // out of the waiting order
    void dropWaiting(uint32_t key);  // and forgotten, unless shown or in flight
    Chat* chatOf(uint32_t id);

    wxWindow* m_parent;  // not owned; clicks are run from its event queue
    // Answers to calls made by a notifier that is gone find this expired.
    std::shared_ptr<Notifier*> m_self;
    GCancellable* m_cancel;
    GDBusConnection* m_bus = nullptr;
    bool m_connecting = false;
    bool m_askingCapabilities = false;
    std::optional<bool> m_bodyMarkup;  // unknown until the service has said
    unsigned m_actionSignal = 0;
    unsigned m_closedSignal = 0;
    std::map<uint32_t, Chat> m_chats;
    std::deque<uint32_t> m_waitingOrder;  // keys with a waiting request, oldest first
    size_t m_inFlight = 0;
    size_t m_dropped = 0;
    bool m_failureReported = false;
    // After a failure, nothing is asked before this: without a session bus each try starts
    // dbus-launch, a fork for every line that arrives.
    std::chrono::steady_clock::time_point m_retryAfter;
};

}  // namespace vemba
