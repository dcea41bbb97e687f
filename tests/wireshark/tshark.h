#pragma once

#include <string>
#include <vector>

// tshark with the dissector contrib/wireshark/dravik.lua loaded, reading a capture file:
// no name resolution, no capturing, so it sends nothing anywhere.
class Tshark {
public:
    // Whether tshark is installed.
    static bool Available();

    // Runs tshark -r capture with options; standard output and error together. status
    // receives the exit status (-1 when it did not exit).
    static std::string Run(const std::string& capture, const std::string& options, int* status);

    // Runs it with -T fields for fields (tab-separated) and returns one row of values per
    // frame; status as for Run, output the whole output for messages.
    static std::vector<std::vector<std::string>> Fields(const std::string& capture,
                                                        const std::vector<std::string>& fields,
                                                        int* status, std::string* output);
};

// text cut at every separator; a separator at the end gives a last empty part.
std::vector<std::string> Split(const std::string& text, char separator);
