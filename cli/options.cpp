/*
 * Parses the command line into Options. Each --option is looked up in one rule table, and its
 * Apply function checks the value and stores it. Options may appear anywhere; every other word is
 * collected, and the first word names the command. Only once the command is known are the given
 * option names checked against it (MisplacedOption), and then the remaining words
 * (ApplyArguments). Any error stops parsing and becomes a single-line ParsedCommandLine::Error.
 */
#include "options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>

#include "textformat.h"
#include "zolt/initrecord.h"
#include "zolt/packet.h"

namespace dravikcli {
namespace {

// A STATUS payload holds the type byte and the description.
const size_t kMaxDescription = zolt::kMaxDatagramSize - zolt::kHeaderSize - 1;
// Upper bound for --wait, so at most 3600000 ms.
const int kMaxWaitSeconds = 3600;
// Upper bound for --count.
const int kMaxCount = 100000;

// Applies an option's value; returns an error text, or empty when the value is good.
using Apply = std::function<std::string(Options&, const std::string&)>;

// takesValue false marks a flag, and its apply function is always called with an empty value.
struct OptionRule {
    bool takesValue;
    Apply apply;
};

// A repeated option simply overwrites the earlier value; this holds for every Apply function.
std::string ApplyNick(Options& options, const std::string& value) {
    if (value.empty()) {
        return "the nick must not be empty";
    }
    // The limit is counted in bytes, not characters, so a multibyte UTF-8 nick reaches it sooner.
    if (value.size() > zolt::kInitNameSize) {
        return "the nick is longer than " + std::to_string(zolt::kInitNameSize) + " bytes";
    }
    // The nick must come through LineText unchanged, so any character that LineText would rewrite
    // is refused.
    if (!IsValidUtf8(value) || LineText(value) != value) {
        return "the nick must be UTF-8 text without control characters";
    }
    options.nick = value;
    return {};
}

std::string ApplyPort(Options& options, const std::string& value) {
    static const std::regex digits("[0-9]{1,5}");
    // The regex keeps strtol away from signs, spaces and overlong input. "99999" passes the regex
    // but fails the range check, and "0", "+80" and "80x" all end up as 0 and are refused.
    const long port = std::regex_match(value, digits) ? std::strtol(value.c_str(), nullptr, 10) : 0;
    if (port < 1 || port > 65535) {
        return "the port must be a number from 1 to 65535, not \"" + value + "\"";
    }
    options.port = static_cast<unsigned short>(port);
    return {};
}

std::string ApplyWait(Options& options, const std::string& value) {
    // Accepts up to four integer digits and up to three decimals, e.g. "2.5" or "0.001". Forms
    // like ".5" or "1." do not match.
    static const std::regex seconds("[0-9]{1,4}(\\.[0-9]{1,3})?");
    if (std::regex_match(value, seconds)) {
        const size_t dot = value.find('.');
        std::string fraction = dot == std::string::npos ? "" : value.substr(dot + 1);
        // Pads the decimals to milliseconds: "2.5" gives fraction "500", so 2*1000+500 = 2500 ms.
        fraction.resize(3, '0');
        const long ms = std::strtol(value.substr(0, dot).c_str(), nullptr, 10) * 1000 +
                        std::strtol(fraction.c_str(), nullptr, 10);
        // "0" or "0.000" gives 0 and is refused. "9999" gives 9999000, which is above 3600000, and
        // is refused too.
        if (ms > 0 && ms <= kMaxWaitSeconds * 1000L) {
            options.wait = std::chrono::milliseconds(ms);
            return {};
        }
    }
    return "the wait must be a number of seconds above 0 and at most " +
           std::to_string(kMaxWaitSeconds) + ", not \"" + value + "\"";
}

std::string ApplyCount(Options& options, const std::string& value) {
    // Six digits let values just over kMaxCount, such as "999999", reach the range check, which
    // then refuses them.
    static const std::regex digits("[0-9]{1,6}");
    const long count =
        std::regex_match(value, digits) ? std::strtol(value.c_str(), nullptr, 10) : 0;
    if (count < 1 || count > kMaxCount) {
        return "the count must be a number from 1 to " + std::to_string(kMaxCount) + ", not \"" +
               value + "\"";
    }
    options.count = static_cast<int>(count);
    return {};
}

std::string ApplyStatus(Options& options, const std::string& value) {
    // Names must match exactly, so "Away" is refused.
    static const std::map<std::string, zolt::Status::Type> names = {
        {"available", zolt::Status::Available},
        {"away", zolt::Status::Away},
        {"busy", zolt::Status::Busy}};
    const auto found = names.find(value);
    if (found == names.end()) {
        return "the status must be available, away or busy, not \"" + value + "\"";
    }
    options.status = found->second;
    return {};
}

std::string ApplyDescription(Options& options, const std::string& value) {
    if (!IsValidUtf8(value)) {
        return "the description must be UTF-8 text";
    }
    // The size is counted in bytes, against what one STATUS datagram can carry.
    if (value.size() > kMaxDescription) {
        return "the description is longer than " + std::to_string(kMaxDescription) + " bytes";
    }
    options.description = value;
    return {};
}

std::string ApplyInterface(Options& options, const std::string& value) {
    if (value.empty()) {
        return "the interface must be a name or an IPv4 address";
    }
    options.interface = value;
    return {};
}

std::string ApplyPcap(Options& options, const std::string& value) {
    if (value.empty()) {
        return "the capture needs a file name";
    }
    options.pcap = value;
    return {};
}

const std::map<std::string, OptionRule>& Rules() {
    // "bind" shares ApplyInterface with "interface", so both fill the same field, and whichever
    // comes later on the command line wins.
    static const std::map<std::string, OptionRule> rules = {
        {"nick", {true, ApplyNick}},
        {"port", {true, ApplyPort}},
        {"interface", {true, ApplyInterface}},
        {"bind", {true, ApplyInterface}},
        {"wait", {true, ApplyWait}},
        {"count", {true, ApplyCount}},
        {"status", {true, ApplyStatus}},
        {"description", {true, ApplyDescription}},
        {"pcap", {true, ApplyPcap}},
        {"json",
         {false,
          [](Options& options, const std::string&) {
              // The ignored value is always empty, because takesValue is false and "--json=..." is
              // refused before apply is called.
              options.json = true;
              return std::string();
          }}},
    };
    return rules;
}

std::optional<CommandName> CommandNamed(const std::string& word) {
    static const std::map<std::string, CommandName> names = {{"list", CommandName::List},
                                                             {"send", CommandName::Send},
                                                             {"listen", CommandName::Listen},
                                                             {"monitor", CommandName::Monitor}};
    const auto found = names.find(word);
    if (found == names.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Only the action and the error are set; the options are left at their defaults.
ParsedCommandLine Failure(const std::string& error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Error;
    parsed.error = error;
    return parsed;
}

// The options given that the command has no use for.
std::string MisplacedOption(const Options& options, const std::vector<std::string>& given) {
    // Only list and send take --wait. --count is only for list, --json for everything but send,
    // and --pcap only for monitor. Every other option goes with every command.
    const bool waits = options.command == CommandName::List || options.command == CommandName::Send;
    for (const std::string& name : given) {
        // This runs before ApplyArguments, so a misplaced option is reported ahead of any problem
        // with the arguments.
        if ((name == "wait" && !waits) ||
            (name == "count" && options.command != CommandName::List) ||
            (name == "json" && options.command == CommandName::Send) ||
            (name == "pcap" && options.command != CommandName::Monitor)) {
            return "--" + name + " does not go with this command";
        }
    }
    return {};
}

// The command's own arguments, after the command word.
std::string ApplyArguments(Options& options, const std::vector<std::string>& words) {
    if (options.command != CommandName::Send) {
        // Only the first extra word is named in the error.
        return words.empty() ? std::string() : "unexpected argument \"" + words.front() + "\"";
    }
    // Send needs at least a target and one word of text.
    if (words.size() < 2) {
        return "send needs a target (a nick or an address) and a text";
    }
    options.target = words[0];
    // Only a lone "-" means standard input. With "send bob - x" the "-" is sent as literal text.
    if (words.size() == 2 && words[1] == "-") {
        options.textFromStdin = true;
        return {};
    }
    for (size_t i = 1; i < words.size(); ++i) {
        // Words are joined by single spaces, e.g. "hello" "world" gives "hello world".
        options.text += (i > 1 ? " " : "") + words[i];
    }
    // Empty only when a single empty word was given, e.g. send bob "". Two empty words give " ",
    // which passes.
    if (options.text.empty()) {
        return "there is no text to send";
    }
    return IsValidUtf8(options.text) ? std::string() : "the text must be UTF-8";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    std::vector<std::string> words;
    std::vector<std::string> given;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters, so it counts as a word; that is how send's
        // stdin marker gets through. After "--", every argument counts as a word.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version return at once and ignore the rest of the line, but only when no
        // earlier argument already failed.
        if (arg == "--help" || arg == "-h") {
            parsed.action = ParsedCommandLine::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = ParsedCommandLine::Version;
            return parsed;
        }
        const size_t equals = arg.find('=');
        // For "--port=80", equals is 6, so the name is the 4 characters "port". Without '=', the
        // name runs to the end.
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const auto rule = Rules().find(name);
        // Single-dash arguments such as "-x" fail here too. The message leaves out any "=value"
        // part.
        if (arg.compare(0, 2, "--") != 0 || rule == Rules().end()) {
            return Failure("unknown option " + arg.substr(0, equals));
        }
        std::string value;
        if (!rule->second.takesValue) {
            // A flag written with a value, such as "--json=1", is refused.
            if (equals != std::string::npos) {
                return Failure("--" + name + " takes no value");
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return Failure("--" + name + " needs a value");
        }
        const std::string error = rule->second.apply(parsed.options, value);
        if (!error.empty()) {
            return Failure("--" + name + ": " + error);
        }
        // Names are recorded in order, repeats included, so MisplacedOption can check them once
        // the command is known.
        given.push_back(name);
    }
    if (words.empty()) {
        // The first word is the command, wherever it appears among the options.
        return Failure("no command given");
    }
    const std::optional<CommandName> command = CommandNamed(words.front());
    if (!command) {
        return Failure("unknown command \"" + words.front() + "\"");
    }
    parsed.options.command = *command;
    // Only the command's own arguments are left for ApplyArguments.
    words.erase(words.begin());
    std::string error = MisplacedOption(parsed.options, given);
    if (error.empty()) {
        error = ApplyArguments(parsed.options, words);
    }
    if (!error.empty()) {
        return Failure(error);
    }
    parsed.action = ParsedCommandLine::Run;
    return parsed;
}

std::string Usage() {
    // The waits quoted here are not set by parsing: wait stays unset, and the command picks its
    // own.
    return "Usage: dravik-cli [OPTION]... COMMAND [ARGUMENT]...\n"
           "A peer of the dravik LAN messenger without a window.\n"
           "\n"
           "Commands:\n"
           "  list [--wait SECONDS] [--count N] [--json]\n"
           "                       list the peers on the network (waits 3 s, or until N are\n"
           "                       listed)\n"
           "  send TARGET TEXT...  send a line to the peer TARGET (a nick or an IPv4 address);\n"
           "                       TEXT \"-\" reads the line from standard input; waits up to\n"
           "                       --wait SECONDS (5) for the peer and then for its receipt\n"
           "  listen [--json]      stay online and print incoming lines and presence changes\n"
           "                       until interrupted (SIGINT, SIGTERM)\n"
           "  monitor [--json] [--pcap FILE]\n"
           "                       stay online and print every datagram sent and received,\n"
           "                       decoded, until interrupted; --pcap also writes them to\n"
           "                       FILE, a capture Wireshark and tcpdump read\n"
           "\n"
           "Options:\n"
           "  --nick NAME          the nick to announce (default: the login name)\n"
           "  --status STATUS      available (default), away or busy\n"
           "  --description TEXT   the status description\n"
           "  --port N             the UDP port of the network (default 8989)\n"
           "  --interface NAME|ADDRESS, --bind ADDRESS\n"
           "                       use only this network interface (default: every LAN)\n"
           "  --json               JSON output: one array (list) or one object a line\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0  done (listed; delivered, or sent to a peer that gives no receipts; stopped\n"
           "     by SIGINT or SIGTERM)\n"
           "  1  the peer was not found, the nick names several peers, or the line was not\n"
           "     delivered\n"
           "  2  an unknown option or a bad value\n"
           "  3  the network cannot be used (port in use, no interface, socket failure), or\n"
           "     the capture file cannot be written\n";
}

std::string DefaultNick() {
    // Tries the password entry of the real user first, then $USER, then the fixed name.
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_name != nullptr && user->pw_name[0] != '\0') {
        return user->pw_name;
    }
    const char* name = std::getenv("USER");
    return name != nullptr && name[0] != '\0' ? name : "dravik-cli";
}

}  // namespace dravikcli
