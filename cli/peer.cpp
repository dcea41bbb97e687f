/*
 * Names a peer's last status for printing, with a fallback when none came.
 */
#include "peer.h"

#include "zolt/datagramfields.h"

namespace dravikcli {

std::string StatusName(const std::optional<zolt::Status>& status) {
    return status ? zolt::StatusTypeName(status->GetType()) : std::string("unknown");
}

}  // namespace dravikcli
