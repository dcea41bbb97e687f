#include "peer.h"

namespace dravikcli {

std::string StatusName(const std::optional<zolt::Status>& status) {
    if (!status) {
        return "unknown";
    }
    switch (status->GetType()) {
        case zolt::Status::Available:
            return "available";
        case zolt::Status::Away:
            return "away";
        case zolt::Status::Busy:
            return "busy";
        default:
            return "unknown";
    }
}

}  // namespace dravikcli
