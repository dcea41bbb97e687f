#include "tempdir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

TempDir::TempDir(const std::string& tag) {
    std::string pattern = std::filesystem::temp_directory_path() / ("dravik-" + tag + "-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create " + pattern);
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // Folders a test made unwritable are given back first, or nothing in them could go.
    // The error-code forms throw nothing, whatever a program still running does meanwhile.
    chmod(m_path.c_str(), 0700);
    std::error_code ignored;
    const std::filesystem::recursive_directory_iterator end;
    for (std::filesystem::recursive_directory_iterator it(m_path, ignored); it != end;
         it.increment(ignored)) {
        if (it->is_directory(ignored)) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(m_path, ignored);
}
