#pragma once

#include <sys/types.h>
#include <wx/string.h>

#include <string>

namespace vemba {

// What reading a whole file found.
struct FileContent {
    bool exists = false;
    std::string bytes;
    mode_t mode = 0;  // permission bits of an existing file
    wxString error;   // why an existing file could not be read; empty when it was
};

FileContent ReadWholeFile(const wxString& path);

// Why we must not write to path (an existing file or directory), or empty when we may. A
// file or directory without any write permission bit counts as read-only even for root,
// who could write it anyway: that is how a user says "leave this alone".
wxString ReadOnlyReason(const wxString& path);

// Replaces path's content with bytes so that a reader sees either the old or the whole new
// content: a temporary file next to it, flushed to disk, then renamed over it. A symbolic
// link is followed, so the link stays. An existing file keeps its permissions (and, where
// we may, its owner); a new one gets newFileMode less the umask. Nothing is written when
// the file or its directory is read-only. Returns why it failed, or empty.
wxString WriteFileAtomically(const wxString& path, const std::string& bytes,
                             mode_t newFileMode = 0666);

}  // namespace vemba
