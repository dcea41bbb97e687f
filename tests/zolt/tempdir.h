#pragma once

#include <string>

// A fresh directory under the temporary directory, named after tag and removed with
// everything in it (write permissions given back first) by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
