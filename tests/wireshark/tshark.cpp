/*
 * Runs the tshark binary at DRAVIK_TSHARK over a capture file with the DRAVIK_DISSECTOR Lua script
 * loaded. Its merged output and exit status are read through a pipe. Fields builds the
 * field-extraction options on top of Run, then cuts the output into lines and tab-separated values
 * with Split, keeping only lines that have one value per requested field.
 */
#include "tshark.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <sstream>

bool Tshark::Available() {
    // Checks only that the path is executable by this process; it does not run tshark.
    return access(DRAVIK_TSHARK, X_OK) == 0;
}

std::string Tshark::Run(const std::string& capture, const std::string& options, int* status) {
    // The paths are single-quoted for the shell, and -n turns off name resolution. The 2>&1 merges
    // standard error into the text returned, so tshark's complaints appear in failure messages.
    const std::string command = std::string("'") + DRAVIK_TSHARK + "' -n -r '" + capture +
                                "' -X 'lua_script:" + DRAVIK_DISSECTOR + "' " + options + " 2>&1";
    *status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // If the pipe cannot be opened, the command text is returned instead of output, and status
        // keeps -1.
        return "cannot run " + command;
    }
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    // pclose yields a wait status. Only a normal exit sets *status, so a tshark killed by a signal
    // leaves -1.
    const int raw = pclose(pipe);
    if (raw != -1 && WIFEXITED(raw)) {
        *status = WEXITSTATUS(raw);
    }
    return output;
}

std::vector<std::vector<std::string>> Tshark::Fields(const std::string& capture,
                                                     const std::vector<std::string>& fields,
                                                     int* status, std::string* output) {
    // One tab between columns. With occurrence=a, every occurrence of a repeated field is printed,
    // joined by ';' inside a single column, so the column count per frame stays fixed.
    std::string options = "-T fields -E separator=/t -E occurrence=a -E aggregator=';'";
    for (const std::string& field : fields) {
        options += " -e " + field;
    }
    *output = Run(capture, options, status);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(*output, '\n')) {
        // tshark's own remarks (such as that it runs as root) are no rows.
        std::vector<std::string> values = Split(line, '\t');
        // Lines with a different value count are dropped. For example, with 11 fields, a frame
        // line needs 10 tabs, while the empty part after the output's final newline yields 0
        // values.
        if (values.size() == fields.size()) {
            rows.push_back(values);
        }
    }
    return rows;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    // getline drops an empty last part, so "a\tb\t" would give only "a","b". Adding "" keeps three
    // parts, which matters when the last requested field is empty for a frame.
    if (!text.empty() && text.back() == separator) {
        parts.push_back("");
    }
    return parts;
}
