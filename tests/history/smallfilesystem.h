#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

// A tmpfs of a few pages, mounted on a fresh folder while the object lives, that a test can
// fill and empty again: the history's disk running full. Mounting needs root in a mount
// namespace of the test's own (history_thread_main.cpp makes one before any thread).
class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes) {
        char pattern[] = "/tmp/dravik-smallfs-XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_path = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty()) rmdir(m_path.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Takes every free byte with a file of its own; false when it could not make it.
    bool Fill() {
        const int fd =
            open(File("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        for (size_t size = block.size(); size > 0;) {
            if (write(fd, block.data(), size) < 0) {
                if (errno != ENOSPC) break;
                size /= 2;  // the last pages may take less than a block
            }
        }
        close(fd);
        return true;
    }
    // Gives the filled space back.
    void Free() { unlink(File("filler").c_str()); }

private:
    std::string m_path;
    bool m_mounted = false;
};
