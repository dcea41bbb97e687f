#include "zoltclient.h"

#include <wx/log.h>

#include <chrono>

#include "zoltclientthread.h"
#include "zoltevent.h"

namespace vemba {

namespace {

// How long Shutdown waits for the worker before it repeats its stop request.
const std::chrono::milliseconds kStopRetryInterval(20);
// How long Connect gives a worker that is leaving the loop after a Disconnect to end.
const std::chrono::milliseconds kEndingWait(500);

}  // namespace

ZoltClient::ZoltClient() : zolt::Client(zolt::DefaultPort), m_evtHandler(nullptr) {
    RegisterConnectionHandler(this);
    RegisterConnectionDataHandler(this);
    RegisterHostConnectionHandler(this);
    RegisterStatusHandler(this);
    RegisterMessageHandler(this);
}

ZoltClient::~ZoltClient() {
    if (m_thread) {
        Shutdown();
    }
    RemoveConnectionHandler(this);
    RemoveConnectionDataHandler(this);
    RemoveHostConnectionHandler(this);
    RemoveStatusHandler(this);
    RemoveMessageHandler(this);
}

void ZoltClient::SetEvtHandler(wxEvtHandler* handler) {
    std::lock_guard<std::mutex> lock(m_evtLock);
    m_evtHandler = handler;
}

void ZoltClient::Connect() {
    if (m_thread) {
        // Right after a Disconnect the worker is still closing the socket; wait for it, so
        // that connecting again at once is not silently ignored.
        if (!IsConnected()) {
            m_thread->WaitForEnd(kEndingWait);
        }
        if (!m_thread->HasEnded()) {
            return;
        }
        joinThread();
    }
    auto thread = std::make_unique<ZoltClientThread>(*this);
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't create the ZOLT client thread!");
        return;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        wxLogError("Can't run the ZOLT client thread!");
        // The created thread waits to be started; Delete() releases and joins it.
        thread->Delete();
        return;
    }
    m_thread = std::move(thread);
}

void ZoltClient::Shutdown() {
    Disconnect();
    if (!m_thread) {
        return;
    }
    // The engine's Connect clears the stop flag, so a stop request made before the worker
    // got that far is lost. Whenever the worker is still alive and the flag is clear again,
    // repeat the request.
    while (!m_thread->WaitForEnd(kStopRetryInterval)) {
        if (IsConnected()) {
            Disconnect();
        }
    }
    joinThread();
}

void ZoltClient::joinThread() {
    m_thread->Wait();
    m_thread.reset();
}

template <typename Fill>
void ZoltClient::queue(wxEventType type, Fill fill) {
    // Held until QueueEvent has returned, so that the handler cannot be unregistered and
    // destroyed while an event is on its way to it.
    std::lock_guard<std::mutex> lock(m_evtLock);
    if (!m_evtHandler) {
        return;
    }
    auto event = new ZoltEvent(type);
    fill(*event);
    m_evtHandler->QueueEvent(event);
}

void ZoltClient::HandleConnect(const std::string& name) {
    queue(EVT_ZOLT_CONNECT, [&](ZoltEvent& event) { event.SetName(name); });
}

void ZoltClient::HandleDisconnect(zolt::DisconnectionReason reason) {
    queue(EVT_ZOLT_DISCONNECT, [&](ZoltEvent& event) { event.SetReason(reason); });
}

void ZoltClient::HandlePing(time_t) {}

void ZoltClient::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    queue(EVT_ZOLT_DATA_RECV, [&](ZoltEvent& event) {
        event.SetHost(host);
        event.SetData(data, size);
    });
}

void ZoltClient::HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) {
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

}  // namespace vemba
