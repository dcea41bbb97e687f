#pragma once

#include <wx/string.h>

#include <vector>

#include "startoptions.h"

namespace vemba {

// The exit status after a command line the program cannot follow.
const int UsageErrorStatus = 2;

// What the command line asks for: a run with options, or an exit at once (after --help,
// --version or a mistake) with texts for standard output and standard error.
struct CommandLine {
    bool run = true;
    StartOptions options;  // when run
    int exitStatus = 0;    // when not run: 0, or UsageErrorStatus
    wxString out;          // when not run
    wxString err;          // when not run: what was wrong, then the usage
};

// Reads the program's arguments (args[0]: the program as started). Needs no display and
// opens nothing, so that --help and --version work anywhere and never touch the network.
CommandLine ReadCommandLine(const std::vector<wxString>& args);

// The version the program reports, "dravik 0.0.1".
wxString VersionText();

}  // namespace vemba
