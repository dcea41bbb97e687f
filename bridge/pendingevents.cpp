/*
 * Queues engine events for the window in arrival order, within three separate limits. Add sorts
 * each event by type into chat lines, datagrams, the own disconnection (always kept, never
 * counted) or the rest. m_lastOfHost maps each host to the index of its latest kept non-datagram
 * event, so a newer status can overwrite a status still waiting. Take hands over the batch and
 * resets every count and the index.
 */
#include "pendingevents.h"

namespace vemba {
namespace {

bool IsDatagram(wxEventType type) {
    return type == EVT_ZOLT_DATA_RECV || type == EVT_ZOLT_DATA_SEND;
}

}  // namespace

void PendingEvents::Add(std::unique_ptr<ZoltEvent> event) {
    const wxEventType type = event->GetEventType();
    if (type == EVT_ZOLT_MESSAGE) {
        if (m_lines >= m_limits.lines) {
            ++m_batch.linesDropped[event->GetHost()];
            return;
        }
        ++m_lines;
    } else if (IsDatagram(type)) {
        if (m_datagrams >= m_limits.datagrams) {
            ++m_batch.datagramsDropped;
            return;
        }
        ++m_datagrams;
    } else if (type != EVT_ZOLT_DISCONNECT) {
        // Checked before the limit, so an overwritten status takes no room even when the others
        // limit is full.
        if (type == EVT_ZOLT_STATUS && replaceStatus(*event)) {
            return;
        }
        if (m_others >= m_limits.others) {
            ++m_batch.othersDropped;
            return;
        }
        ++m_others;
    }
    if (!IsDatagram(type)) {
        m_lastOfHost[event->GetHost()] = m_batch.events.size();
    }
    m_batch.events.push_back(std::move(event));
}

bool PendingEvents::replaceStatus(ZoltEvent& event) {
    const auto last = m_lastOfHost.find(event.GetHost());
    if (last == m_lastOfHost.end()) {
        return false;
    }
    ZoltEvent& waiting = *m_batch.events[last->second];
    // If a message or any other event of that host came after its status, replacing would change
    // the order, so the new status is appended instead.
    if (waiting.GetEventType() != EVT_ZOLT_STATUS) {
        return false;
    }
    waiting.SetStatus(event.GetStatus());
    return true;
}

bool PendingEvents::Empty() const {
    return m_batch.events.empty() && m_batch.linesDropped.empty() &&
           m_batch.datagramsDropped == 0 && m_batch.othersDropped == 0;
}

PendingEvents::Batch PendingEvents::Take() {
    Batch taken = std::move(m_batch);
    m_batch = Batch();
    m_lines = m_datagrams = m_others = 0;
    // The indices pointed into the batch just handed over.
    m_lastOfHost.clear();
    return taken;
}

}  // namespace vemba
