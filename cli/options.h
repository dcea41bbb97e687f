#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "zolt/defs.h"
#include "zolt/status.h"

namespace dravikcli {

enum class CommandName { List, Send, Listen, Monitor };

// Everything the command line says, checked but not yet applied.
struct Options {
    CommandName command = CommandName::List;
    std::string nick;  // empty: the login name
    unsigned short port = zolt::DefaultPort;
    std::string interface;  // an interface name or one of its IPv4 addresses; empty: every LAN
    bool json = false;
    std::optional<std::chrono::milliseconds> wait;  // list and send; unset: the command's own
    int count = 0;  // list: stop waiting once this many peers are listed; 0: wait it out
    zolt::Status::Type status = zolt::Status::Available;
    std::string description;
    std::string target;          // send: a nick or an IPv4 address
    std::string text;            // send: the words joined by spaces
    bool textFromStdin = false;  // send: the text was "-"
    std::string pcap;            // monitor: the capture file to write; empty: none
};

// The outcome of reading the command line.
struct ParsedCommandLine {
    enum Action { Run, Help, Version, Error };
    Action action = Error;
    Options options;
    std::string error;  // one line, for Error
};

// Reads the arguments after the program name. Options may come before or after the
// command, as --name value or --name=value; "--" ends them.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string Usage();

// The nick when --nick is not given: the login name.
std::string DefaultNick();

}  // namespace dravikcli
