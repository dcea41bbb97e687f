/*
 * Keeps every reported outcome by line id in m_outcomes. It is written from the engine's thread
 * and read by the waiting thread under one lock, and each record wakes the waiter so it can check
 * AllReported or AllDelivered again.
 */
#include "deliverylog.h"

#include "zolt/mutexlock.h"

namespace dravikcli {

bool DeliveryLog::AllReported(const std::vector<zolt::SentPart>& parts) const {
    zolt::MutexLock lock(&m_lock);
    for (const zolt::SentPart& part : parts) {
        // Untracked parts never get an outcome, so they are skipped; an empty list counts as all
        // reported.
        if (part.tracked && m_outcomes.count(part.id) == 0) {
            return false;
        }
    }
    return true;
}

bool DeliveryLog::AllDelivered(const std::vector<zolt::SentPart>& parts) const {
    zolt::MutexLock lock(&m_lock);
    for (const zolt::SentPart& part : parts) {
        const auto outcome = m_outcomes.find(part.id);
        if (part.tracked && (outcome == m_outcomes.end() || !outcome->second)) {
            return false;
        }
    }
    return true;
}

void DeliveryLog::HandleLineDelivered(zolt::HostId, zolt::LineId id) {
    Record(id, true);
}

void DeliveryLog::HandleLineNotDelivered(zolt::HostId, zolt::LineId id) {
    Record(id, false);
}

void DeliveryLog::Record(zolt::LineId id, bool delivered) {
    {
        zolt::MutexLock lock(&m_lock);
        // emplace keeps the first outcome for an id; a later report for the same id changes
        // nothing.
        m_outcomes.emplace(id, delivered);
    }
    m_waiter.Notify();
}

}  // namespace dravikcli
