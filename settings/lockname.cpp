#include "lockname.h"

#include <cstdint>

namespace vemba {

namespace {

// FNV-1a: stable across runs and builds, which std::hash is not required to be.
uint64_t PathHash(const wxString& path) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const wxScopedCharBuffer bytes = path.utf8_str();
    for (size_t i = 0; i < bytes.length(); ++i) {
        hash ^= static_cast<unsigned char>(bytes.data()[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

wxString LockName(const wxString& appName, const wxString& user, const wxString& configPath,
                  const wxString& defaultConfigPath) {
    const wxString name = appName + "-" + user;
    if (configPath.empty() || configPath == defaultConfigPath) {
        return name;
    }
    return name +
           wxString::Format("-%016llx", static_cast<unsigned long long>(PathHash(configPath)));
}

}  // namespace vemba
