#pragma once

#include <map>
#include <vector>

#include "waiter.h"
#include "zolt/chatline.h"
#include "zolt/deliveryhandler.h"
#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace dravikcli {

// The outcomes of the line parts sent in this run, as the engine reports them. An outcome
// can come before SendLine has returned the part's id to the sender, so every one is kept.
class DeliveryLog : public zolt::DeliveryHandler {
public:
    explicit DeliveryLog(Waiter& waiter) : m_waiter(waiter) {}

    // Whether every tracked part among parts has an outcome.
    bool AllReported(const std::vector<zolt::SentPart>& parts) const EXCLUDES(m_lock);
    // Whether every tracked part among parts was delivered.
    bool AllDelivered(const std::vector<zolt::SentPart>& parts) const EXCLUDES(m_lock);

    void HandleLineDelivered(zolt::HostId host, zolt::LineId id) override EXCLUDES(m_lock);
    void HandleLineNotDelivered(zolt::HostId host, zolt::LineId id) override EXCLUDES(m_lock);

private:
    void Record(zolt::LineId id, bool delivered) EXCLUDES(m_lock);

    Waiter& m_waiter;
    mutable zolt::Mutex m_lock;
    std::map<zolt::LineId, bool> m_outcomes GUARDED_BY(m_lock);  // id → delivered
};

}  // namespace dravikcli
