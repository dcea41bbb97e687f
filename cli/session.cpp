/*
 * Runs a zolt::Client on a thread of its own and turns its startup failures into RuntimeFailure
 * messages. Start opens the socket, optionally restricted to the LAN of --interface, and only then
 * launches the loop thread. Disconnect callbacks from that thread mark a socket error and wake the
 * waiter.
 */
#include "session.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtimefailure.h"
#include "zolt/udptransport.h"

namespace dravikcli {

// m_filter is declared before m_engine, so its nullptr initializer runs first and makeTransport,
// called while m_engine is built, then sets it; the reverse order would overwrite the pointer.
Session::Session(const Options& options, Waiter& waiter)
    : m_options(options),
      m_waiter(waiter),
      m_broken(false),
      m_filter(nullptr),
      m_engine(options.nick, zolt::Status(options.status, options.description), options.port,
               makeTransport()) {
    m_engine.RegisterConnectionHandler(this);
}

std::unique_ptr<zolt::Transport> Session::makeTransport() {
    auto filter = std::make_unique<InterfaceFilter>(std::make_unique<zolt::UdpTransport>());
    m_filter = filter.get();
    return filter;
}

Session::~Session() {
    Stop();
    // Stop first joins the loop, so no callback can reach this handler while it is being removed.
    m_engine.RemoveConnectionHandler(this);
}

void Session::Start() {
    Open();
    m_loop = std::thread([this] {
        pthread_setname_np(pthread_self(), "zolt-client");
        m_engine.Run();
    });
}

void Session::Open() {
    zolt::LocalInterfaces interfaces;
    if (!interfaces.Read()) {
        throw RuntimeFailure(std::string("cannot read the network interfaces: ") +
                             std::strerror(errno));
    }
    std::optional<zolt::LocalInterfaces::Broadcast> lan;
    // The interface is resolved before the port is opened, so an unknown --interface fails without
    // touching the socket.
    if (!m_options.interface.empty()) {
        lan = ChosenLan(interfaces);
    } else if (interfaces.Broadcasts().empty()) {
        throw RuntimeFailure(
            "no network interface is up that can broadcast on an IPv4 LAN; connect to a "
            "network and try again");
    }
    if (!m_engine.Open()) {
        const int error = m_engine.GetOpenError();
        throw RuntimeFailure(
            "cannot open UDP port " + std::to_string(m_options.port) + ": " + std::strerror(error) +
            (error == EADDRINUSE ? " (another program uses it: quit it or choose --port)" : ""));
    }
    if (lan) {
        try {
            m_filter->RestrictTo(*lan);
        } catch (const RuntimeFailure&) {
            // A run stopped before its announcement sends nothing and closes the socket.
            m_engine.Disconnect();
            // Run is called on this thread because the loop thread has not started yet; m_loop
            // stays not joinable, so a later Stop does nothing.
            m_engine.Run();
            throw;
        }
    }
}

zolt::LocalInterfaces::Broadcast Session::ChosenLan(const zolt::LocalInterfaces& interfaces) const {
    in_addr address{};
    const bool byAddress = zolt::ParseIPv4(m_options.interface.c_str(), &address);
    for (const auto& lan : interfaces.Broadcasts()) {
        if (byAddress ? lan.Address == ntohl(address.s_addr)
                      : lan.Interface == m_options.interface) {
            return lan;
        }
    }
    throw RuntimeFailure("no interface " + m_options.interface +
                         " is up with an IPv4 address that can broadcast");
}

void Session::Stop() {
    // A second call, or the destructor after Stop, finds the thread joined and returns at once.
    if (!m_loop.joinable()) {
        return;
    }
    m_engine.Disconnect();
    m_loop.join();
}

void Session::HandleDisconnect(zolt::DisconnectionReason reason) {
    // Any other reason only wakes the waiter, so done() is asked again.
    if (reason == zolt::SockError) {
        m_broken = true;
        std::fprintf(stderr, "dravik-cli: the network socket failed; the connection has ended\n");
    }
    m_waiter.Notify();
}

void Session::HandleSendError(zolt::HostId address, int error) {
    std::fprintf(stderr, "dravik-cli: cannot send to %s: %s\n",
                 zolt::HostIdToString(address).c_str(), std::strerror(error));
}

}  // namespace dravikcli
