#pragma once

#include "zolt/chatline.h"
#include "zolt/defs.h"

namespace zolt {

// Observer of the outcome of tracked line parts (SentPart::tracked): each is reported
// exactly once, delivered or not. Registered with Client as a non-owning pointer that must
// outlive its registration; called on the loop's thread only. Parts still waiting when a run
// ends are reported not delivered before the run's HandleDisconnect.
class DeliveryHandler {
public:
    virtual ~DeliveryHandler() = default;
    // The peer's receipt arrived.
    virtual void HandleLineDelivered(HostId host, LineId id) = 0;
    // No receipt within 8 seconds, the peer left (BYE or expiry), the run ended, or too many
    // parts were waiting for receipts to take another.
    virtual void HandleLineNotDelivered(HostId host, LineId id) = 0;
};

}  // namespace zolt
