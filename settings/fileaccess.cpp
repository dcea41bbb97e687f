#include "fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "uniquefd.h"

namespace vemba {

namespace {

// "<what> <path>: <the C library's text for errno>".
wxString Failure(const wxString& what, const wxString& path, int error = errno) {
    return wxString::Format("%s %s: %s", what, path, wxString(std::strerror(error)));
}

wxString Directory(const wxString& path) {
    const size_t slash = path.rfind('/');
    if (slash == wxString::npos) {
        return ".";
    }
    return slash == 0 ? wxString("/") : path.substr(0, slash);
}

// The file a symbolic link leads to; path itself when it is no link.
bool FollowLink(const wxString& path, wxString& target, wxString& error) {
    struct stat st;
    if (lstat(path.fn_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (realpath(path.fn_str(), resolved) == nullptr) {
        error = Failure("cannot follow the link", path);
        return false;
    }
    target = wxString(resolved, *wxConvFileName);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Opens a new file for writing; one left behind by a process that had our id before and
// died while writing is replaced.
int CreateExclusive(const wxString& path, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = open(path.fn_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && unlink(path.fn_str()) == 0) {
        fd = open(path.fn_str(), flags, mode);
    }
    return fd;
}

// Makes a rename in directory durable; a failure only costs durability, not the content.
void SyncDirectory(const wxString& directory) {
    UniqueFd fd(open(directory.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        fsync(fd.Get());
    }
}

// Writes bytes into the new file fd at temporary, with the mode and owner of the file it
// will replace (existing: the stat of that file, or null), then renames it to target.
wxString FillAndRename(UniqueFd& fd, const wxString& temporary, const wxString& target,
                       const std::string& bytes, const struct stat* existing) {
    if (!WriteAll(fd.Get(), bytes)) {
        return Failure("cannot write", temporary);
    }
    if (existing != nullptr) {
        // Only root may give a file away; for anyone else the file is theirs already.
        if (fchown(fd.Get(), existing->st_uid, existing->st_gid) != 0 && errno != EPERM) {
            return Failure("cannot set the owner of", temporary);
        }
        if (fchmod(fd.Get(), existing->st_mode & 07777) != 0) {
            return Failure("cannot set the permissions of", temporary);
        }
    }
    if (fsync(fd.Get()) != 0) {
        return Failure("cannot write", temporary);
    }
    if (fd.Close() != 0) {
        return Failure("cannot write", temporary);
    }
    if (rename(temporary.fn_str(), target.fn_str()) != 0) {
        return Failure("cannot replace " + target + " with", temporary);
    }
    return wxString();
}

}  // namespace

FileContent ReadWholeFile(const wxString& path) {
    FileContent content;
    UniqueFd fd(open(path.fn_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        content.exists = errno != ENOENT;
        if (content.exists) {
            content.error = Failure("cannot open", path);
        }
        return content;
    }
    content.exists = true;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) {
        content.error = Failure("cannot examine", path);
        return content;
    }
    if (!S_ISREG(st.st_mode)) {
        content.error = path + " is not a file";
        return content;
    }
    content.mode = st.st_mode & 07777;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd.Get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            content.error = Failure("cannot read", path);
            return content;
        }
        if (got == 0) {
            return content;
        }
        content.bytes.append(buffer, static_cast<size_t>(got));
    }
}

wxString ReadOnlyReason(const wxString& path) {
    struct stat st;
    if (stat(path.fn_str(), &st) != 0) {
        return Failure("cannot examine", path);
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return path + " is read-only";
    }
    const int wanted = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    if (access(path.fn_str(), wanted) != 0) {
        return Failure("no permission to write", path);
    }
    return wxString();
}

wxString WriteFileAtomically(const wxString& path, const std::string& bytes, mode_t newFileMode) {
    wxString target;
    wxString error;
    if (!FollowLink(path, target, error)) {
        return error;
    }
    struct stat existing;
    const bool exists = stat(target.fn_str(), &existing) == 0;
    const wxString directory = Directory(target);
    error = exists ? ReadOnlyReason(target) : wxString();
    if (error.empty()) {
        error = ReadOnlyReason(directory);
    }
    if (!error.empty()) {
        return error;
    }

    // Named after the target and this process, so that a leftover is easy to place.
    const wxString temporary = wxString::Format("%s.new-%ld", target, static_cast<long>(getpid()));
    UniqueFd fd(CreateExclusive(temporary, exists ? S_IRUSR | S_IWUSR : newFileMode));
    if (fd.Get() < 0) {
        return Failure("cannot create", temporary);
    }
    error = FillAndRename(fd, temporary, target, bytes, exists ? &existing : nullptr);
    if (!error.empty()) {
        unlink(temporary.fn_str());
        return error;
    }
    SyncDirectory(directory);
    return wxString();
}

}  // namespace vemba
