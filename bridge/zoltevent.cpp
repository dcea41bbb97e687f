/*
 * Defines the event types and the ZoltEvent payload. Callbacks fill a fresh event field by field,
 * and wx copies it through the copy constructor when cloning, copying the datagram buffer byte by
 * byte.
 */
#include "zoltevent.h"

#include <algorithm>

namespace vemba {

// Created in this order during static initialisation.
wxDEFINE_EVENT(EVT_ZOLT_CONNECT, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_DISCONNECT, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_DATA_RECV, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_DATA_SEND, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_HOST_CONNECT, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_HOST_DISCONNECT, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_STATUS, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_MESSAGE, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_SEND_ERROR, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_LINE_DELIVERED, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_LINE_NOT_DELIVERED, ZoltEvent);
wxDEFINE_EVENT(EVT_ZOLT_PENDING, ZoltEvent);

// Every field starts at a fixed default, so an event type that sets only some fields still reads
// defined values in the rest.
ZoltEvent::ZoltEvent(wxEventType type)
    : wxEvent(0, type),
      m_host(0),
      m_status(zolt::Status::Unknown, std::string()),
      m_reason(zolt::HostQuit),
      m_error(0),
      m_lineId(0),
      m_size(0) {}

ZoltEvent::ZoltEvent(const ZoltEvent& other)
    : wxEvent(other),
      m_host(other.m_host),
      m_status(other.m_status),
      m_message(other.m_message),
      m_name(other.m_name),
      m_reason(other.m_reason),
      m_error(other.m_error),
      m_lineId(other.m_lineId),
      m_size(0) {
    // m_size starts at 0, and SetData then allocates and copies other's bytes, so the two events
    // never share one buffer.
    SetData(other.m_data.get(), other.m_size);
}

void ZoltEvent::SetData(const unsigned char* data, size_t size) {
    // A zero size keeps no buffer, so GetData returns null rather than a zero-length allocation.
    if (size == 0) {
        m_data.reset();
        m_size = 0;
        return;
    }
    m_data.reset(new unsigned char[size]);
    std::copy(data, data + size, m_data.get());
    m_size = size;
}

}  // namespace vemba
