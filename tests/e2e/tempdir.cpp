/*
 * Creates a uniquely named directory under /tmp with mkdtemp, which fills in the six X's. The
 * destructor removes it recursively, ignoring errors.
 */
#include "tempdir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

TempDir::TempDir(const std::string& tag) {
    std::string pattern = "/tmp/dravik-e2e-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create " + pattern);
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
