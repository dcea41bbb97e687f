// dravik-cli: a peer of the dravik LAN messenger without a window (see Usage(), and the
// manual page dravik-cli.1).

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "exitcode.h"
#include "listencommand.h"
#include "monitorcommand.h"
#include "options.h"
#include "peerlistcommand.h"
#include "runtimefailure.h"
#include "sendcommand.h"
#include "textformat.h"
#include "waiter.h"
#include "zolt/sockexception.h"

namespace {

using namespace dravikcli;

// Prints the error on its own line, then the whole usage text, both on standard error.
int UsageError(const std::string& error) {
    std::fprintf(stderr, "dravik-cli: %s\n%s", error.c_str(), Usage().c_str());
    return kExitUsage;
}

// The line to send from standard input, without the line break that ends it; an error text
// when there is none or it is no UTF-8.
std::string ReadLineFromInput(Options& options) {
    // Reads all of standard input, not just one line. Only one trailing line break is removed, so
    // inner line breaks stay in the text.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        // A CRLF ending loses its \r too, but a \r that is not followed by \n is kept.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    if (text.empty()) {
        return "there is no text to send on standard input";
    }
    if (!IsValidUtf8(text)) {
        return "the text on standard input must be UTF-8";
    }
    // The text is stored only after both checks pass. An empty return means success.
    options.text = text;
    return {};
}

int RunCommand(const Options& options) {
    Waiter waiter;  // before any thread: the threads inherit its blocked signals
    switch (options.command) {
        case CommandName::List:
            return PeerListCommand(options, waiter).Run();
        case CommandName::Send:
            return SendCommand(options, waiter).Run();
        case CommandName::Listen:
            return ListenCommand(options, waiter).Run();
        case CommandName::Monitor:
            return MonitorCommand(options, waiter).Run();
    }
    // Reached only if command holds a value that is none of the enumerators.
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is left out.
    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case ParsedCommandLine::Help:
            std::fputs(Usage().c_str(), stdout);
            return kExitOk;
        case ParsedCommandLine::Version:
            std::puts("dravik-cli " DRAVIK_VERSION);
            return kExitOk;
        case ParsedCommandLine::Error:
            return UsageError(parsed.error);
        case ParsedCommandLine::Run:
            break;
    }
    Options& options = parsed.options;
    // An empty nick here can only mean --nick was not given, because ApplyNick rejects an empty
    // value.
    if (options.nick.empty()) {
        options.nick = DefaultNick();
    }
    // Standard input is read only after parsing succeeded, so a bad argument is reported without
    // blocking on input first.
    if (options.textFromStdin) {
        const std::string error = ReadLineFromInput(options);
        if (!error.empty()) {
            return UsageError(error);
        }
    }
    // Only RuntimeFailure and SockException become a message and kExitRuntime. Any other exception
    // leaves main.
    try {
        return RunCommand(options);
    } catch (const RuntimeFailure& failure) {
        std::fprintf(stderr, "dravik-cli: %s\n", failure.what());
    } catch (const SockException& failure) {
        // The format treats what() as the name of the failed operation and code() as an errno
        // value, e.g. "dravik-cli: bind failed: Address already in use".
        std::fprintf(stderr, "dravik-cli: %s failed: %s\n", failure.what(),
                     std::strerror(failure.code()));
    }
    return kExitRuntime;
}
