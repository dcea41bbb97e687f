#pragma once

#include <wx/event.h>

#include <cstddef>
#include <memory>
#include <string>

#include "zolt/chatline.h"
#include "zolt/defs.h"
#include "zolt/disconnectionreason.h"
#include "zolt/message.h"
#include "zolt/status.h"

namespace vemba {

// One engine notification, copied so that it outlives the engine's call and can be
// queued to the GUI thread. Data events own a copy of the whole datagram.
class ZoltEvent : public wxEvent {
public:
    explicit ZoltEvent(wxEventType type = wxEVT_NULL);
    ZoltEvent(const ZoltEvent& other);
    ZoltEvent& operator=(const ZoltEvent&) = delete;
    ~ZoltEvent() override = default;

    // A deep copy: the clone owns its own copy of the datagram.
    wxEvent* Clone() const override { return new ZoltEvent(*this); }

    zolt::HostId GetHost() const { return m_host; }
    const zolt::Status& GetStatus() const { return m_status; }
    const zolt::Message& GetMessage() const { return m_message; }
    const std::string& GetName() const { return m_name; }
    zolt::DisconnectionReason GetReason() const { return m_reason; }
    // The system error number of a failed send.
    int GetError() const { return m_error; }
    // The part of a line that was or was not delivered.
    zolt::LineId GetLineId() const { return m_lineId; }
    const unsigned char* GetData() const { return m_data.get(); }
    size_t GetDataSize() const { return m_size; }

    void SetHost(zolt::HostId host) { m_host = host; }
    void SetStatus(const zolt::Status& status) { m_status = status; }
    void SetMessage(const zolt::Message& message) { m_message = message; }
    void SetName(const std::string& name) { m_name = name; }
    void SetReason(zolt::DisconnectionReason reason) { m_reason = reason; }
    void SetError(int error) { m_error = error; }
    void SetLineId(zolt::LineId id) { m_lineId = id; }
    // Keeps a copy of size bytes of data; no data when size is 0.
    void SetData(const unsigned char* data, size_t size);

private:
    zolt::HostId m_host;
    zolt::Status m_status;
    zolt::Message m_message;
    std::string m_name;
    zolt::DisconnectionReason m_reason;
    int m_error;
    zolt::LineId m_lineId;
    std::unique_ptr<unsigned char[]> m_data;
    size_t m_size;
};

wxDECLARE_EVENT(EVT_ZOLT_CONNECT, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_DISCONNECT, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_DATA_RECV, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_DATA_SEND, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_HOST_CONNECT, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_HOST_DISCONNECT, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_STATUS, ZoltEvent);
wxDECLARE_EVENT(EVT_ZOLT_MESSAGE, ZoltEvent);
// A send failed (GetHost: the address, GetError: why); the engine carries on.
wxDECLARE_EVENT(EVT_ZOLT_SEND_ERROR, ZoltEvent);
// A tracked part of a line sent with SendLine reached its peer (GetHost, GetLineId).
wxDECLARE_EVENT(EVT_ZOLT_LINE_DELIVERED, ZoltEvent);
// A tracked part of a line got no receipt: lost, the peer left, or the run ended.
wxDECLARE_EVENT(EVT_ZOLT_LINE_NOT_DELIVERED, ZoltEvent);
// The bridge has a batch of the above waiting: take it with ZoltClient::DeliverPending.
wxDECLARE_EVENT(EVT_ZOLT_PENDING, ZoltEvent);

typedef void (wxEvtHandler::*ZoltEventFunction)(ZoltEvent&);

}  // namespace vemba

#define ZoltEventHandler(func) wxEVENT_HANDLER_CAST(vemba::ZoltEventFunction, func)

// A static event-table entry for one of the event types. The table keeps a reference
// to the event type, so the entry works whatever the order of static initialisation.
#define ZOLT_EVT_HANDLER(evt, id, fn) wx__DECLARE_EVT1(evt, id, ZoltEventHandler(fn))
