#pragma once

#include <wx/event.h>

#include <atomic>
#include <memory>

#include "pendingevents.h"
#include "zolt/client.h"
#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace vemba {

class ZoltClientThread;

// The engine and its own observer at once: every notification becomes a ZoltEvent kept in
// one bounded batch (PendingEvents), and the event handler (the main window) is woken with
// one EVT_ZOLT_PENDING while the batch has anything; it then takes the whole batch with
// DeliverPending. So each notification crosses to the GUI thread once, the GUI thread never
// has more than one batch of work queued, and all GUI work happens on the GUI thread.
// Datagram events (for the protocol monitor) are made only while they are wanted.
// Connect() opens the engine's socket on the GUI thread and runs its loop on a worker
// thread. The engine's notifications of a run all come from that worker, in order, and
// its disconnection is the last of them, so the window never sees an event of a run after
// that run's disconnect event.
class ZoltClient : public zolt::Client,
                   public zolt::ConnectionHandler,
                   public zolt::ConnectionDataHandler,
                   public zolt::DeliveryHandler,
                   public zolt::HostConnectionHandler,
                   public zolt::MessageHandler,
                   public zolt::StatusHandler {
public:
    ZoltClient();
    // Stops a running engine and waits for the worker thread before the engine goes.
    ~ZoltClient() override;

    // Where events go; null drops them. Set and cleared on the GUI thread.
    void SetEvtHandler(wxEvtHandler* handler) EXCLUDES(m_evtLock);
    // Whether EVT_ZOLT_DATA_RECV and EVT_ZOLT_DATA_SEND are made at all: only while someone
    // shows them. From any thread.
    void SetDatagramsWanted(bool wanted) { m_datagramsWanted = wanted; }
    // Takes the pending batch and has handler process each event in the engine's order;
    // returns what did not fit (the batch without its events). GUI thread.
    PendingEvents::Batch DeliverPending(wxEvtHandler& handler) EXCLUDES(m_evtLock);

    // Opens the engine and starts the worker thread unless a run is going; errors go to
    // the error log.
    void Connect();
    // Disconnects the engine and waits until the worker thread has ended.
    void Shutdown();

    void HandleConnect(const std::string& name) override;
    void HandleDisconnect(zolt::DisconnectionReason reason) override;
    void HandlePing(time_t now) override;
    void HandleSendError(zolt::HostId address, int error) override;
    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override;
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override;
    void HandleHostConnect(zolt::HostId host, const std::string& name) override;
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) override;
    void HandleHostPing(zolt::HostId host, time_t now) override;
    void HandleStatus(zolt::HostId host, const zolt::Status& status) override;
    void HandleMessage(zolt::HostId host, const zolt::Message& message) override;
    void HandleLineDelivered(zolt::HostId host, zolt::LineId id) override;
    void HandleLineNotDelivered(zolt::HostId host, zolt::LineId id) override;

private:
    // Adds an event made by fill to the pending batch, waking the handler when the batch was
    // empty; makes nothing while there is no handler.
    template <typename Fill>
    void queue(wxEventType type, Fill fill) EXCLUDES(m_evtLock);
    void joinThread();
    void endRunHere();

    zolt::Mutex m_evtLock;
    wxEvtHandler* m_evtHandler GUARDED_BY(m_evtLock);  // not owned
    PendingEvents m_pending GUARDED_BY(m_evtLock);
    bool m_woken GUARDED_BY(m_evtLock);  // an EVT_ZOLT_PENDING is on its way
    std::atomic<bool> m_datagramsWanted;
    std::unique_ptr<ZoltClientThread> m_thread;  // the worker; GUI thread only
};

}  // namespace vemba
