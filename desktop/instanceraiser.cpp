#include "instanceraiser.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/app.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace vemba {

namespace {

const char kRequest[] = "raise\n";
// Longer than the request, so that a longer text is seen as such; no more is ever read.
const size_t kReadLimit = sizeof(kRequest) + 8;
// How long a connected client may take to send its request.
const int kRequestTimeoutMs = 1000;

// path as a socket address; false when it does not fit.
bool ToAddress(const wxString& path, sockaddr_un& address) {
    const wxCharBuffer bytes = path.fn_str();
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (bytes.length() == 0 || bytes.length() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.data(), bytes.length());
    return true;
}

wxString SystemError() {
    return wxString(std::strerror(errno));
}

// Removes what an earlier run left at path: a socket only, anything else is not ours.
bool ClearPath(const wxString& path, wxString& problem) {
    struct stat st;
    if (lstat(path.fn_str(), &st) != 0) {
        return errno == ENOENT || (problem = SystemError(), false);
    }
    if (!S_ISSOCK(st.st_mode)) {
        problem = "something other than a socket is there";
        return false;
    }
    return unlink(path.fn_str()) == 0 || (problem = SystemError(), false);
}

// The client runs as the same user as this program (only it may raise the window).
bool SameUser(int client) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == geteuid();
}

// Waits up to timeoutMs for fd to be readable; false on timeout, error, or once stop is.
bool WaitReadable(int fd, int stop, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    const int count = stop >= 0 ? 2 : 1;
    int ready;
    while ((ready = poll(fds, count, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready > 0 && fds[0].revents != 0 && (count == 1 || fds[1].revents == 0);
}

// What the client sent, up to its line end, its end of data or kReadLimit bytes, whichever
// comes first; what came within kRequestTimeoutMs when it sends no more.
std::string ReadRequest(int client, int stop) {
    std::string text;
    char buffer[kReadLimit];
    while (text.size() < kReadLimit && text.find('\n') == std::string::npos &&
           WaitReadable(client, stop, kRequestTimeoutMs)) {
        const ssize_t got = read(client, buffer, kReadLimit - text.size());
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

}  // namespace

InstanceRaiser::InstanceRaiser(const wxString& path, std::function<void()> raise,
                               wxMessageOutput& report)
    : m_path(path),
      m_raise(std::move(raise)),
      m_listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      m_stop(eventfd(0, EFD_CLOEXEC)) {
    if (!listen(report)) {
        m_listener.Close();
        return;
    }
    m_thread = std::thread([this] { serve(); });
}

InstanceRaiser::~InstanceRaiser() {
    if (!Listening()) {
        return;
    }
    const uint64_t one = 1;
    // An eventfd write fails only at its counter's limit, which this single one never reaches.
    [[maybe_unused]] const ssize_t written = write(m_stop.Get(), &one, sizeof(one));
    m_thread.join();
    unlink(m_path.fn_str());
}

bool InstanceRaiser::listen(wxMessageOutput& report) {
    const wxString consequence = "; a second start will not bring this window to the front";
    if (m_listener.Get() < 0 || m_stop.Get() < 0) {
        report.Printf("dravik: cannot make a socket (%s)%s\n", SystemError(), consequence);
        return false;
    }
    sockaddr_un address;
    if (!ToAddress(m_path, address)) {
        report.Printf("dravik: the path %s is too long for a socket%s\n", m_path, consequence);
        return false;
    }
    wxString problem;
    if (!ClearPath(m_path, problem)) {
        report.Printf("dravik: cannot use %s (%s)%s\n", m_path, problem, consequence);
        return false;
    }
    // Nobody can connect before listen(), so the file is only the user's before anyone can.
    if (bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(m_path.fn_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(m_listener.Get(), 4) != 0) {
        report.Printf("dravik: cannot listen at %s (%s)%s\n", m_path, SystemError(), consequence);
        unlink(m_path.fn_str());
        return false;
    }
    return true;
}

void InstanceRaiser::serve() {
    while (WaitReadable(m_listener.Get(), m_stop.Get(), -1)) {
        const UniqueFd client(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.Get() >= 0) {
            answer(client.Get());
        }
    }
}

void InstanceRaiser::answer(int client) {
    if (!SameUser(client) || ReadRequest(client, m_stop.Get()) != kRequest) {
        return;
    }
    if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->CallAfter(m_raise);
    }
}

wxString RaiseSocketPath(const wxString& lockDirectory, const wxString& lockName) {
    return lockDirectory + "/" + lockName + ".raise";
}

bool AskToRaise(const wxString& path, std::chrono::milliseconds timeout) {
    sockaddr_un address;
    if (!ToAddress(path, address)) {
        return false;
    }
    const UniqueFd server(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Non-blocking: a program that does not accept (its queue full) must not hold us up.
    if (server.Get() < 0 ||
        connect(server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return false;
    }
    const size_t length = sizeof(kRequest) - 1;
    if (send(server.Get(), kRequest, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
        return false;
    }
    shutdown(server.Get(), SHUT_WR);
    // The running program closes the connection once it has read the request.
    char ignored;
    return WaitReadable(server.Get(), -1, static_cast<int>(timeout.count())) &&
           read(server.Get(), &ignored, 1) == 0;
}

}  // namespace vemba
