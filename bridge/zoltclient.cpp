/*
 * Bridges the engine to the GUI. Each engine notification arrives on the worker thread, and queue
 * turns it into a ZoltEvent. The event is appended to m_pending under m_evtLock, and one
 * EVT_ZOLT_PENDING is posted until DeliverPending, on the GUI thread, takes the batch and clears
 * m_woken. Connect opens the socket on the GUI thread, then creates and runs a ZoltClientThread
 * whose Entry calls Run. Shutdown and the destructor disconnect and join that thread.
 * m_evtHandler, m_pending and m_woken are only touched under the lock.
 */
#include "zoltclient.h"

#include <wx/log.h>
#include <wx/msgout.h>

#include <cerrno>

#include "zolt/mutexlock.h"
#include "zoltclientthread.h"
#include "zoltevent.h"

namespace vemba {

// Registers itself for the six notification kinds it handles; the destructor removes the same six.
ZoltClient::ZoltClient()
    : zolt::Client(zolt::DefaultPort),
      m_evtHandler(nullptr),
      m_woken(false),
      m_datagramsWanted(false) {
    RegisterConnectionHandler(this);
    RegisterConnectionDataHandler(this);
    RegisterHostConnectionHandler(this);
    RegisterStatusHandler(this);
    RegisterMessageHandler(this);
    RegisterDeliveryHandler(this);
}

ZoltClient::~ZoltClient() {
    if (m_thread) {
        Shutdown();
    }
    // Removed only after Shutdown has joined the worker, so no notification arrives while the
    // handler lists change.
    RemoveConnectionHandler(this);
    RemoveConnectionDataHandler(this);
    RemoveHostConnectionHandler(this);
    RemoveStatusHandler(this);
    RemoveMessageHandler(this);
    RemoveDeliveryHandler(this);
}

void ZoltClient::SetEvtHandler(wxEvtHandler* handler) {
    zolt::MutexLock lock(&m_evtLock);
    m_evtHandler = handler;
    // What was meant for another handler is not this one's; a wake-up already queued to the
    // old handler dies with it.
    m_pending.Take();
    // Cleared with the batch, so the next queued event posts a fresh wake-up to the new handler.
    m_woken = false;
}

PendingEvents::Batch ZoltClient::DeliverPending(wxEvtHandler& handler) {
    PendingEvents::Batch batch;
    {
        zolt::MutexLock lock(&m_evtLock);
        // Taking the batch and clearing m_woken in one locked step means an event queued just
        // after this posts a new EVT_ZOLT_PENDING instead of waiting on one already consumed.
        batch = m_pending.Take();
        m_woken = false;
    }
    // Processed outside the lock, so the worker keeps queueing meanwhile and a handler may call
    // SetEvtHandler without deadlocking.
    for (const auto& event : batch.events) {
        handler.ProcessEvent(*event);
    }
    batch.events.clear();
    return batch;
}

void ZoltClient::Connect() {
    if (m_thread) {
        // A live run makes a second Connect do nothing.
        if (IsConnected()) {
            return;
        }
        // The last run is ending (a stop was asked for, or its socket broke): it ends
        // within one datagram, so wait for it rather than ignore the request.
        joinThread();
    }
    // EADDRINUSE gets its own message because the user can act on it, by closing the other program
    // or changing the port.
    if (!Open()) {
        if (GetOpenError() == EADDRINUSE) {
            wxLogError(
                "Can't connect to network! Another program uses UDP port %u: close it, or "
                "choose another port in Settings.",
                static_cast<unsigned>(GetPort()));
        } else {
            wxLogError("Can't connect to network!");
        }
        return;
    }
    // Goes straight to stderr, not through the wx log.
    wxMessageOutputStderr().Printf("dravik: UDP port %u, receive buffer %d bytes\n", GetPort(),
                                   GetReceiveBufferSize());
    // Held in a local until it runs, so on any failure m_thread stays empty and a later Connect or
    // Shutdown sees no run.
    auto thread = std::make_unique<ZoltClientThread>(*this);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't create the ZOLT client thread!");
        // The socket is already open here, so it must be closed on this thread before returning.
        endRunHere();
        return;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't run the ZOLT client thread!");
        // The created thread waits to be started; Delete() releases and joins it.
        thread->Delete();
        endRunHere();
        return;
    }
    m_thread = std::move(thread);
}

void ZoltClient::endRunHere() {
    // The run is open but has no thread: stopped before it starts, it only closes the socket.
    zolt::Client::Disconnect();
    Run();
}

void ZoltClient::Shutdown() {
    // Never lost: the run was opened on this thread before its worker started.
    Disconnect();
    // Empty when Connect never started a worker; Disconnect alone then ends the run.
    if (m_thread) {
        joinThread();
    }
}

// Wait blocks until Entry returns; only then may the joinable thread object be deleted, and the
// empty m_thread marks that no run is going.
void ZoltClient::joinThread() {
    m_thread->Wait();
    m_thread.reset();
}

// Called on the worker from every forwarding Handle method. The lambdas capture the engine's
// arguments by reference, which is valid only because fill runs before the Handle method returns.
// fill runs under the lock, so it should only copy into the event.
template <typename Fill>
void ZoltClient::queue(wxEventType type, Fill fill) {
    zolt::MutexLock lock(&m_evtLock);
    // With no handler the event is not even built, so notifications between handlers are lost, not
    // replayed later.
    if (!m_evtHandler) {
        return;
    }
    auto event = std::make_unique<ZoltEvent>(type);
    fill(*event);
    m_pending.Add(std::move(event));
    // Only the first event after each DeliverPending posts a wake-up: ten notifications before the
    // GUI thread gets to it become ten events in one batch and one EVT_ZOLT_PENDING.
    if (!m_woken && !m_pending.Empty()) {
        m_woken = true;
        // QueueEvent takes ownership of the new event and is the wx call for posting from another
        // thread.
        m_evtHandler->QueueEvent(new ZoltEvent(EVT_ZOLT_PENDING));
    }
}

void ZoltClient::HandleConnect(const std::string& name) {
    queue(EVT_ZOLT_CONNECT, [&](ZoltEvent& event) { event.SetName(name); });
}

void ZoltClient::HandleDisconnect(zolt::DisconnectionReason reason) {
    queue(EVT_ZOLT_DISCONNECT, [&](ZoltEvent& event) { event.SetReason(reason); });
}

void ZoltClient::HandlePing(time_t) {}

void ZoltClient::HandleSendError(zolt::HostId address, int error) {
    queue(EVT_ZOLT_SEND_ERROR, [&](ZoltEvent& event) {
        event.SetHost(address);
        event.SetError(error);
    });
}

void ZoltClient::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    // Checked before taking the lock, so with no monitor open each datagram costs one atomic load
    // and no copy.
    if (!m_datagramsWanted) {
        return;
    }
    queue(EVT_ZOLT_DATA_RECV, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetData(data, size);
    });
}

void ZoltClient::HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) {
    if (!m_datagramsWanted) {
        return;
    }
    queue(EVT_ZOLT_DATA_SEND, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetData(data, size);
    });
}

void ZoltClient::HandleHostConnect(zolt::HostId host, const std::string& name) {
    queue(EVT_ZOLT_HOST_CONNECT, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetName(name);
    });
}

void ZoltClient::HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) {
    queue(EVT_ZOLT_HOST_DISCONNECT, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetReason(reason);
    });
}

void ZoltClient::HandleHostPing(zolt::HostId, time_t) {}

void ZoltClient::HandleStatus(zolt::HostId host, const zolt::Status& status) {
    queue(EVT_ZOLT_STATUS, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetStatus(status);
    });
}

void ZoltClient::HandleMessage(zolt::HostId host, const zolt::Message& message) {
    queue(EVT_ZOLT_MESSAGE, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetMessage(message);
    });
}

void ZoltClient::HandleLineDelivered(zolt::HostId host, zolt::LineId id) {
    queue(EVT_ZOLT_LINE_DELIVERED, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetLineId(id);
    });
}

void ZoltClient::HandleLineNotDelivered(zolt::HostId host, zolt::LineId id) {
    queue(EVT_ZOLT_LINE_NOT_DELIVERED, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetLineId(id);
    });
}

}  // namespace vemba
