#pragma once

#include <string>

// A fresh directory under /tmp, removed with everything in it by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
