#pragma once

#include <set>

#include "waiter.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/mutex.h"
#include "zolt/threadannotations.h"

namespace dravikcli {

// Notes which hosts have sent their capability record (their query or their answer to
// ours), the engine's sign that lines to them go with receipts. The engine answers a new
// peer's announcement with INIT, STATUS and its query in one go, so the record follows the
// announcement closely; a peer of the base format never sends one.
class CapabilityWatch : public zolt::ConnectionDataHandler {
public:
    explicit CapabilityWatch(Waiter& waiter) : m_waiter(waiter) {}

    bool Known(zolt::HostId host) const EXCLUDES(m_lock);

    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override
        EXCLUDES(m_lock);
    void HandleSendData(zolt::HostId, const unsigned char*, size_t) override {}

private:
    Waiter& m_waiter;
    mutable zolt::Mutex m_lock;
    std::set<zolt::HostId> m_known GUARDED_BY(m_lock);
};

}  // namespace dravikcli
