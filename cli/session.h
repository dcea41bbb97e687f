#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "interfacefilter.h"
#include "options.h"
#include "waiter.h"
#include "zolt/client.h"
#include "zolt/connectionhandler.h"
#include "zolt/localinterfaces.h"

namespace dravikcli {

// One run of the engine on a thread of its own: the command registers its observers with
// Engine(), then Start()s; Stop() (or the destructor) says BYE and waits for the loop.
class Session : private zolt::ConnectionHandler {
public:
    Session(const Options& options, Waiter& waiter);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    zolt::Client& Engine() { return m_engine; }
    // Opens the socket and starts the loop. Throws RuntimeFailure, saying why, when no
    // interface can carry the announcement or the port cannot be opened.
    void Start();
    // Disconnects (BYE) and waits for the loop's end; nothing when not started.
    void Stop();
    // The run has ended without Stop: the socket failed.
    bool Broken() const { return m_broken; }

private:
    void HandleConnect(const std::string&) override {}
    void HandleDisconnect(zolt::DisconnectionReason reason) override;
    void HandlePing(time_t) override {}
    void HandleSendError(zolt::HostId address, int error) override;

    // The LAN of --interface; throws RuntimeFailure when there is none such.
    zolt::LocalInterfaces::Broadcast ChosenLan(const zolt::LocalInterfaces& interfaces) const;
    void Open();
    // Hands the filter, around a UDP socket, to the engine that will own it.
    std::unique_ptr<zolt::Transport> makeTransport();

    const Options& m_options;
    Waiter& m_waiter;
    std::atomic<bool> m_broken;
    InterfaceFilter* m_filter;  // the engine's transport, owned by m_engine
    zolt::Client m_engine;
    std::thread m_loop;  // after m_engine: it runs the engine
};

}  // namespace dravikcli
