#pragma once

#include <stdexcept>
#include <string>

namespace dravikcli {

// A failure of the system around the command (the port is taken, no interface is up, the
// socket broke): the program prints what() and ends with kExitRuntime.
class RuntimeFailure : public std::runtime_error {
public:
    explicit RuntimeFailure(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace dravikcli
