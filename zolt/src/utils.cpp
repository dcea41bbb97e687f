#include <string>

#include "zolt/defs.h"

namespace zolt {

std::string HostIdToString(HostId host) {
    if (host == 0) {
        return "255.255.255.255";
    }
    return std::to_string((host >> 24) & 0xFF) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

}  // namespace zolt

const char* zolt_version() {
    return zolt::Version.c_str();
}
