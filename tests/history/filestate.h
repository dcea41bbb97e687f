#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// What a file holds and when it was last written, to tell that nobody touched it.
struct FileState {
    bool exists = false;
    std::string bytes;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    mode_t mode = 0;

    static FileState Of(const std::string& path) {
        FileState state;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return state;
        state.exists = true;
        state.mtimeSeconds = st.st_mtim.tv_sec;
        state.mtimeNanoseconds = st.st_mtim.tv_nsec;
        state.mode = st.st_mode & 07777;
        std::ifstream in(path, std::ios::binary);
        state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return state;
    }

    bool operator==(const FileState& other) const {
        return exists == other.exists && bytes == other.bytes &&
               mtimeSeconds == other.mtimeSeconds && mtimeNanoseconds == other.mtimeNanoseconds &&
               mode == other.mode;
    }
};

// The names in a folder, sorted: whether anything was made or left beside a file.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}
