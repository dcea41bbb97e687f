#include "notifier.h"

#include <libnotify/notify.h>
#include <wx/app.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <memory>

#include "showntext.h"

namespace vemba {

namespace {

static_assert(sizeof(wchar_t) == 4, "a std::wstring of UTF-32");

constexpr size_t kMaxBodyChars = 200;
// A word boundary earlier than this would throw away too much: the cut goes mid-word.
constexpr size_t kEarliestWordCut = kMaxBodyChars / 2;
// wxString holds UTF-32 in wchar_t here, so that a std::wstring counts code points.
constexpr wchar_t kEllipsis = 0x2026;
constexpr wchar_t kZeroWidthJoiner = 0x200D;

// The freedesktop action that a click on the notification itself invokes. wxWidgets'
// wxNotificationMessage names its actions by number only and so cannot ask for it.
constexpr char kDefaultAction[] = "default";

bool isLineBreak(wchar_t c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool isBlank(wchar_t c) {
    return c == ' ' || c == '\t';
}

// Code points that belong to the character before them: a cut just before one would
// leave that character without its accent, skin tone or presentation.
bool extendsPrevious(wchar_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF) ||
           c == kZeroWidthJoiner;
}

bool isRegionalIndicator(wchar_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// One line: each line break, with the blanks around it, becomes one space.
std::wstring oneLine(const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!isLineBreak(text[i])) {
            line += text[i++];
            continue;
        }
        while (!line.empty() && isBlank(line.back())) line.pop_back();
        while (i < text.size() && (isLineBreak(text[i]) || isBlank(text[i]))) ++i;
        line += L' ';
    }
    const size_t first = line.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    const size_t last = line.find_last_not_of(L" \t");
    return line.substr(first, last - first + 1);
}

// Where a cut of text at or before limit keeps whole characters: not between a character
// and what extends it, nor inside a flag (a pair of regional indicators).
size_t characterBoundary(const std::wstring& text, size_t limit) {
    size_t cut = limit;
    while (cut > 0 && (extendsPrevious(text[cut]) || text[cut - 1] == kZeroWidthJoiner)) --cut;
    size_t indicators = 0;
    while (indicators < cut && isRegionalIndicator(text[cut - 1 - indicators])) ++indicators;
    if (indicators % 2 == 1 && isRegionalIndicator(text[cut])) --cut;
    return cut;
}

wxString escapeMarkup(const wxString& text) {
    wxString escaped;
    escaped.reserve(text.length());
    for (const wxUniChar c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The error's text, and the error freed.
wxString takeMessage(GError* error) {
    const wxString message =
        error ? wxString::FromUTF8(error->message) : wxString("no reason given");
    if (error) g_error_free(error);
    return message;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

struct Notifier::Shown {
    Shown(NotifyNotification* n, wxEvtHandler* clickTarget)
        : notification(n), clickTarget(clickTarget) {
        notify_notification_add_action(n, kDefaultAction, "Open chat", &OnDefaultAction, this,
                                       nullptr);
        g_signal_connect(n, "closed", G_CALLBACK(&OnClosed), this);
    }

    ~Shown() {
        // libnotify may hold the object a little longer; nothing of it may call back here.
        g_signal_handlers_disconnect_by_data(notification.get(), this);
        notify_notification_clear_actions(notification.get());
    }

    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    // Runs inside libnotify's handling of the service's signal: the click itself runs later
    // from the event queue, where what it does (open a window, withdraw this notification,
    // notify again) re-enters nothing.
    static void OnDefaultAction(NotifyNotification*, char*, gpointer data) {
        const Shown* shown = static_cast<const Shown*>(data);
        if (shown->onClick) shown->clickTarget->CallAfter(shown->onClick);
    }

    static void OnClosed(NotifyNotification*, gpointer data) {
        static_cast<Shown*>(data)->open = false;
    }

    const std::unique_ptr<NotifyNotification, GObjectUnref> notification;
    wxEvtHandler* const clickTarget;  // not owned
    std::function<void()> onClick;
    bool open = false;  // shown and not closed since, by us or by the service
};

Notifier::Notifier(wxWindow* parent) : m_parent(parent) {}

Notifier::~Notifier() {
    // A click on a notification left behind would reach nobody.
    for (auto& entry : m_shown) {
        if (entry.second->open) {
            notify_notification_close(entry.second->notification.get(), nullptr);
        }
    }
}

void Notifier::Notify(uint32_t key, const wxString& peerTitle, const wxString& body,
                      std::function<void()> onClick) {
    if (std::chrono::steady_clock::now() < m_retryAfter || !ready()) return;
    // Both come from a peer: a NUL would end them early, other controls garble the bubble.
    const wxString title = ShownLine(peerTitle);
    const wxString text = serviceText(ShownLine(CutBody(body)));
    std::unique_ptr<Shown>& shown = m_shown[key];
    if (!shown) {
        shown = create(title, text);
    } else {
        // The same object keeps the service's id, so that showing it again replaces.
        notify_notification_update(shown->notification.get(), title.utf8_str(), text.utf8_str(),
                                   nullptr);
    }
    shown->onClick = std::move(onClick);
    if (!show(*shown)) m_shown.erase(key);
}

void Notifier::Withdraw(uint32_t key) {
    const auto found = m_shown.find(key);
    if (found == m_shown.end()) return;
    if (found->second->open) {
        GError* error = nullptr;
        if (!notify_notification_close(found->second->notification.get(), &error)) {
            reportFailure(takeMessage(error));
        }
    }
    m_shown.erase(found);
}

wxString Notifier::CutBody(const wxString& body) {
    const std::wstring line = oneLine(body.ToStdWstring());
    if (line.size() <= kMaxBodyChars) return wxString(line);
    size_t cut = kMaxBodyChars - 1;  // room for the ellipsis
    const size_t blank = line.find_last_of(L" \t", cut);
    if (blank != std::wstring::npos && blank >= kEarliestWordCut) {
        cut = blank;
    } else {
        cut = characterBoundary(line, cut);
    }
    std::wstring kept = line.substr(0, cut);
    while (!kept.empty() && isBlank(kept.back())) kept.pop_back();
    kept += kEllipsis;
    return wxString(kept);
}

bool Notifier::ready() {
    if (notify_is_initted()) return true;
    // wxWidgets' own notification module ends the library at exit.
    if (notify_init(wxTheApp->GetAppName().utf8_str())) return true;
    reportFailure("the notification library did not start");
    return false;
}

std::unique_ptr<Notifier::Shown> Notifier::create(const wxString& title,
                                                  const wxString& text) const {
    NotifyNotification* n = notify_notification_new(title.utf8_str(), text.utf8_str(), nullptr);
    notify_notification_set_timeout(n, NOTIFY_EXPIRES_DEFAULT);
    notify_notification_set_urgency(n, NOTIFY_URGENCY_NORMAL);
    notify_notification_set_category(n, "im.received");
    const wxTopLevelWindow* top =
        m_parent ? wxDynamicCast(wxGetTopLevelParent(m_parent), wxTopLevelWindow) : nullptr;
    if (top && !top->GetIcons().IsEmpty()) {
        const wxIcon icon =
            top->GetIcons().GetIcon(wxSize(48, 48), wxIconBundle::FALLBACK_NEAREST_LARGER);
        if (icon.IsOk()) notify_notification_set_image_from_pixbuf(n, icon.GetPixbuf());
    }
    wxEvtHandler* clickTarget = m_parent ? static_cast<wxEvtHandler*>(m_parent) : wxTheApp;
    return std::make_unique<Shown>(n, clickTarget);
}

bool Notifier::show(Shown& shown) {
    GError* error = nullptr;
    shown.open = notify_notification_show(shown.notification.get(), &error);
    if (!shown.open) {
        reportFailure(takeMessage(error));
        m_retryAfter = std::chrono::steady_clock::now() + RetryAfter;
    }
    return shown.open;
}

wxString Notifier::serviceText(const wxString& body) {
    // Asked only when it matters: without a service, libnotify warns on stderr each time.
    if (body.find_first_of("&<>") == wxString::npos) return body;
    if (!m_markupKnown) {
        GList* caps = notify_get_server_caps();
        m_markupKnown = caps != nullptr;  // no answer: asked again next time
        m_bodyMarkup = false;
        for (const GList* cap = caps; cap; cap = cap->next) {
            if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) {
                m_bodyMarkup = true;
            }
        }
        g_list_free_full(caps, g_free);
    }
    return m_bodyMarkup ? escapeMarkup(body) : body;
}

void Notifier::reportFailure(const wxString& reason) {
    if (m_failureReported) return;
    m_failureReported = true;
    wxLogDebug(
        "New messages are not announced on the desktop (%s). Start a notification service in "
        "the desktop session (for example dunst) to have them announced.",
        reason);
}

}  // namespace vemba
