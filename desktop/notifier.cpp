#include "notifier.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <wx/app.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <memory>
#include <utility>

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

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = static_cast<int>(Notifier::CallTimeout.count());

// The frame's icon as the service takes it: the "image-data" hint, raw pixels.
GVariant* imageData(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int bits = gdk_pixbuf_get_bits_per_sample(pixbuf);
    const gsize size = gdk_pixbuf_get_byte_length(pixbuf);
    GVariant* pixels =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(pixbuf), size, 1);
    return g_variant_new("(iiibii@ay)", width, height, rowstride, gdk_pixbuf_get_has_alpha(pixbuf),
                         bits, channels, pixels);
}

}  // namespace

// What a call's answer needs: the notifier, if it still exists, and the key asked about.
// Answers come from GLib's main loop on the GUI thread, as the notifier's own calls do.
class Notifier::Callback {
public:
    Callback(const std::shared_ptr<Notifier*>& self, uint32_t key) : m_self(self), m_key(key) {}

    static void Connected(GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Callback> call(static_cast<Callback*>(data));
        GError* error = nullptr;
        auto* bus = static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &error));
        Notifier* notifier = call->notifier();
        if (!notifier) {
            if (bus) g_object_unref(bus);
            if (error) g_error_free(error);
            return;
        }
        notifier->m_connecting = false;
        if (bus) {
            notifier->connected(bus);
        } else {
            notifier->failed(takeMessage(error));
        }
    }

    static void Capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Callback> call(static_cast<Callback*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        Notifier* notifier = call->notifier();
        if (!reply) {
            const wxString reason = takeMessage(error);
            if (notifier) notifier->capabilitiesKnown(std::nullopt, reason);
            return;
        }
        bool markup = false;
        GVariantIter* caps = nullptr;
        g_variant_get(reply, "(as)", &caps);
        for (const char* cap = nullptr; g_variant_iter_next(caps, "&s", &cap);) {
            if (g_strcmp0(cap, "body-markup") == 0) markup = true;
        }
        g_variant_iter_free(caps);
        g_variant_unref(reply);
        if (notifier) notifier->capabilitiesKnown(markup, wxString());
    }

    static void Notified(GObject* bus, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Callback> call(static_cast<Callback*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        std::optional<uint32_t> id;
        if (reply) {
            guint32 given = 0;
            g_variant_get(reply, "(u)", &given);
            g_variant_unref(reply);
            id = given;
        }
        const wxString failure = reply ? wxString() : takeMessage(error);
        if (Notifier* notifier = call->notifier()) notifier->notified(call->m_key, id, failure);
    }

    // The service's signals, for a notifier that unsubscribes before it goes: GLib calls no
    // handler after its unsubscription on the thread that subscribed.
    static void ActionInvoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data) {
        guint32 id = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        static_cast<Notifier*>(data)->actionInvoked(id, action);
    }

    static void Closed(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* parameters, gpointer data) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        static_cast<Notifier*>(data)->closedByService(id);
    }

private:
    Notifier* notifier() const {
        const std::shared_ptr<Notifier*> self = m_self.lock();
        return self ? *self : nullptr;
    }

    std::weak_ptr<Notifier*> m_self;
    uint32_t m_key;
};

Notifier::Notifier(wxWindow* parent)
    : m_parent(parent), m_self(std::make_shared<Notifier*>(this)), m_cancel(g_cancellable_new()) {}

Notifier::~Notifier() {
    // A click on a notification left behind would reach nobody. These calls expect no
    // answer: they are on their way however the service fares.
    if (m_bus) {
        for (const auto& entry : m_chats) {
            if (entry.second.open) closeOnService(entry.second.id);
        }
        g_dbus_connection_signal_unsubscribe(m_bus, m_actionSignal);
        g_dbus_connection_signal_unsubscribe(m_bus, m_closedSignal);
        // Our reference goes when what is queued has been written: the last one would close
        // the connection with the calls still in it.
        g_dbus_connection_flush(
            m_bus, nullptr, [](GObject* bus, GAsyncResult*, gpointer) { g_object_unref(bus); },
            nullptr);
    }
    m_self.reset();
    g_cancellable_cancel(m_cancel);
    g_object_unref(m_cancel);
}

void Notifier::Notify(uint32_t key, const wxString& peerTitle, const wxString& body,
                      std::function<void()> onClick) {
    if (std::chrono::steady_clock::now() < m_retryAfter) return;
    Chat& chat = m_chats[key];
    // Both come from a peer: a NUL would end them early, other controls garble the bubble.
    chat.waiting = Request{ShownLine(peerTitle), ShownLine(CutBody(body)), std::move(onClick)};
    // A newer request of the key replaces its older one, and takes the last place.
    unqueue(key);
    m_waitingOrder.push_back(key);
    if (m_waitingOrder.size() > MaxWaiting) {
        dropWaiting(m_waitingOrder.front());
        ++m_dropped;
    }
    pump();
}

void Notifier::Withdraw(uint32_t key) {
    const auto found = m_chats.find(key);
    if (found == m_chats.end()) return;
    Chat& chat = found->second;
    unqueue(key);
    chat.waiting.reset();
    if (chat.inFlight) {
        chat.withdrawn = true;
        return;
    }
    if (chat.open) closeOnService(chat.id);
    m_chats.erase(found);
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

size_t Notifier::Outstanding() const {
    return m_waitingOrder.size() + m_inFlight + (m_connecting ? 1 : 0) +
           (m_askingCapabilities ? 1 : 0);
}

// On a thread of GLib's pool: g_bus_get's asynchronous form still finds the bus's address
// on the calling thread, and without one that runs dbus-launch and waits for it.
void Notifier::connect() {
    m_connecting = true;
    GTask* task = g_task_new(nullptr, m_cancel, &Callback::Connected, new Callback(m_self, 0));
    g_task_run_in_thread(task, [](GTask* connecting, gpointer, gpointer, GCancellable* cancel) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &error);
        if (bus) {
            g_task_return_pointer(connecting, bus, g_object_unref);
        } else {
            g_task_return_error(connecting, error);
        }
    });
    g_object_unref(task);
}

// Sends what waits, oldest first, while the service has few calls to answer. A key whose
// call is unanswered waits for its id: the next call replaces that notification.
void Notifier::pump() {
    if (m_waitingOrder.empty()) return;
    if (!m_bus) {
        if (!m_connecting) connect();
        return;
    }
    if (!m_bodyMarkup) {
        if (!m_askingCapabilities) askCapabilities();
        return;
    }
    for (auto it = m_waitingOrder.begin();
         it != m_waitingOrder.end() && m_inFlight < MaxInFlight;) {
        const uint32_t key = *it;
        Chat& chat = m_chats[key];
        if (chat.inFlight) {
            ++it;
            continue;
        }
        it = m_waitingOrder.erase(it);
        send(key, chat);
    }
}

void Notifier::send(uint32_t key, Chat& chat) {
    Request request = std::move(*chat.waiting);
    chat.waiting.reset();
    chat.inFlight = true;
    chat.onClick = std::move(request.onClick);
    ++m_inFlight;

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", "Open chat");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));  // normal
    const wxTopLevelWindow* top =
        m_parent ? wxDynamicCast(wxGetTopLevelParent(m_parent), wxTopLevelWindow) : nullptr;
    if (top && !top->GetIcons().IsEmpty()) {
        const wxIcon icon =
            top->GetIcons().GetIcon(wxSize(48, 48), wxIconBundle::FALLBACK_NEAREST_LARGER);
        if (icon.IsOk()) {
            g_variant_builder_add(&hints, "{sv}", "image-data", imageData(icon.GetPixbuf()));
        }
    }
    // The service reads the body as markup where it says it does: escaped there.
    const wxString text = *m_bodyMarkup ? escapeMarkup(request.text) : request.text;
    GVariant* parameters = g_variant_new(
        "(susssasa{sv}i)", static_cast<const char*>(wxTheApp->GetAppName().utf8_str()), chat.id, "",
        static_cast<const char*>(request.title.utf8_str()),
        static_cast<const char*>(text.utf8_str()), &actions, &hints, -1);
    g_dbus_connection_call(m_bus, kService, kPath, kInterface, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, m_cancel,
                           &Callback::Notified, new Callback(m_self, key));
}

void Notifier::closeOnService(uint32_t id) {
    g_dbus_connection_call(m_bus, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, nullptr, nullptr);
}

void Notifier::connected(GDBusConnection* bus) {
    m_bus = bus;
    m_actionSignal = g_dbus_connection_signal_subscribe(bus, kService, kInterface, "ActionInvoked",
                                                        kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        &Callback::ActionInvoked, this, nullptr);
    m_closedSignal = g_dbus_connection_signal_subscribe(
        bus, kService, kInterface, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Callback::Closed, this, nullptr);
    pump();
}

// Whether the service reads the body as markup, asked once before the first notification.
void Notifier::askCapabilities() {
    m_askingCapabilities = true;
    g_dbus_connection_call(m_bus, kService, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, m_cancel,
                           &Callback::Capabilities, new Callback(m_self, 0));
}

void Notifier::capabilitiesKnown(std::optional<bool> bodyMarkup, const wxString& failure) {
    m_askingCapabilities = false;
    m_bodyMarkup = bodyMarkup;
    if (!bodyMarkup) failed(failure);
    pump();
}

void Notifier::notified(uint32_t key, std::optional<uint32_t> id, const wxString& failure) {
    --m_inFlight;
    Chat& chat = m_chats[key];
    chat.inFlight = false;
    if (id) {
        chat.id = *id;
        chat.open = true;
    }
    if (chat.withdrawn) {
        if (chat.open) closeOnService(chat.id);
        chat.id = 0;
        chat.open = false;
        chat.withdrawn = false;
    }
    if (!chat.open && !chat.waiting) m_chats.erase(key);
    // Last: what waits goes, this key's too.
    if (!id) failed(failure);
    pump();
}

void Notifier::actionInvoked(uint32_t id, const char* action) {
    const Chat* chat = chatOf(id);
    if (!chat || !chat->onClick || g_strcmp0(action, kDefaultAction) != 0) return;
    // The click runs later from the event queue, where what it does (open a window, withdraw
    // this notification, notify again) re-enters nothing.
    wxEvtHandler* target = m_parent ? static_cast<wxEvtHandler*>(m_parent) : wxTheApp;
    target->CallAfter(chat->onClick);
}

void Notifier::closedByService(uint32_t id) {
    if (Chat* chat = chatOf(id)) chat->open = false;
}

// A failed call: what waits is dropped, nothing is asked for a while, and the user learns
// once what to do.
void Notifier::failed(const wxString& reason) {
    while (!m_waitingOrder.empty()) dropWaiting(m_waitingOrder.front());
    m_retryAfter = std::chrono::steady_clock::now() + RetryAfter;
    if (m_failureReported) return;
    m_failureReported = true;
    wxLogDebug(
        "New messages are not announced on the desktop (%s). Start a notification service in "
        "the desktop session (for example dunst) to have them announced.",
        reason);
}

void Notifier::unqueue(uint32_t key) {
    m_waitingOrder.erase(std::remove(m_waitingOrder.begin(), m_waitingOrder.end(), key),
                         m_waitingOrder.end());
}

void Notifier::dropWaiting(uint32_t key) {
    unqueue(key);
    const auto found = m_chats.find(key);
    if (found == m_chats.end()) return;
    found->second.waiting.reset();
    if (!found->second.open && !found->second.inFlight) m_chats.erase(found);
}

Notifier::Chat* Notifier::chatOf(uint32_t id) {
    for (auto& entry : m_chats) {
        if (entry.second.id == id && entry.second.open) return &entry.second;
    }
    return nullptr;
}

}  // namespace vemba
