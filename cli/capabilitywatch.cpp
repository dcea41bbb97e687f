/*
 * Watches incoming datagrams for a capabilities command that offers ChatLineReceipts, records the
 * sender in m_known and wakes the waiter. Known reads that set from another thread under the same
 * lock.
 */
#include "capabilitywatch.h"

#include "zolt/capabilities.h"
#include "zolt/command.h"
#include "zolt/commandcodes.h"
#include "zolt/datagram.h"
#include "zolt/mutexlock.h"

namespace dravikcli {

bool CapabilityWatch::Known(zolt::HostId host) const {
    zolt::MutexLock lock(&m_lock);
    return m_known.count(host) != 0;
}

void CapabilityWatch::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    // Ensures the header and the command's fixed part are present before Command reads them.
    if (zolt::PacketTypeOf(data) != zolt::PACKET_COMMAND ||
        size < zolt::kHeaderSize + zolt::Command::kFixedSize) {
        return;
    }
    const zolt::Command command(data + zolt::kHeaderSize, size - zolt::kHeaderSize);
    const zolt::Capabilities offered =
        zolt::Capabilities::Parse(command.GetCommandData(), command.GetCommandDataSize());
    if (command.GetCommand() != zolt::kCapabilitiesCommand ||
        !offered.Has(zolt::Capabilities::ChatLineReceipts)) {
        return;
    }
    {
        zolt::MutexLock lock(&m_lock);
        m_known.insert(host);
    }
    // Notified after the lock is released, so a woken waiter calling Known can take it at once.
    m_waiter.Notify();
}

}  // namespace dravikcli
