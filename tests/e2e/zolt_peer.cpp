// A headless, scripted ZOLT participant for end-to-end checks and benchmarks. It joins the
// network (run it inside a private network namespace), prints one line per event on
// stdout and takes commands from stdin, one per line.
//
//   zolt_peer [--port N] [--status TYPE] [--times] [--plain] NAME
//
// Events (IP dotted; TEXT with bytes outside 0x20..0x7e and the backslash as \xHH):
//   READY                          the socket is bound and the first INIT is on its way
//   HOST_CONNECT <ip> <TEXT name>
//   HOST_DISCONNECT <ip> <reason>  0 quit (BYE), 1 time-out, 2 socket error
//   STATUS <ip> <type> <TEXT description>
//   MESSAGE <ip> <TEXT body>
//   RECV <ip> <type> <size>        every datagram received (header included)
//   SEND <ip> <type> <size>        every datagram sent (ip 255.255.255.255: all peers)
//   DISCONNECT <reason>            the own connection ended
//   ERROR <text>
// With --times every line starts with CLOCK_MONOTONIC in nanoseconds and a space; the
// clock is the same in every network namespace, so other processes can compare it.
// With --plain the peer knows nothing beyond the base records, as an older client: it sends
// no COMMAND at all, so it never says that it takes chat lines with receipts, and never
// acknowledges one; chat lines reach it as MESSAGEs.
//
// Commands (TEXT may use \xHH escapes to give any byte):
//   msg <ip> <TEXT>     send a message (ip 0 or 255.255.255.255: all peers)
//   status <type> [<TEXT description>]
//   quit                disconnect (BYE) and exit
// End of input quits as well.

#include <arpa/inet.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "peerescape.h"
#include "zolt/client.h"
#include "zolt/message.h"
#include "zolt/rawpacket.h"
#include "zolt/status.h"

namespace {

// Writes whole lines from any thread; a line is flushed at once so that a reader at the
// other end of a pipe sees each event as it happens.
class EventPrinter {
public:
    explicit EventPrinter(bool times) : m_times(times) {}

    void Line(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_times) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%lld ", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        }
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    bool m_times;
    std::mutex m_lock;  // one line at a time from the loop's and the input thread
};

std::string Ip(zolt::HostId host) {
    return zolt::HostIdToString(host);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Destination of a command: 0 for all peers.
bool ParseHost(const std::string& text, zolt::HostId& host) {
    if (text == "0" || text == "255.255.255.255") {
        host = 0;
        return true;
    }
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) {
        return false;
    }
    host = ntohl(addr.s_addr);
    return true;
}

int PacketType(const unsigned char* data, size_t size) {
    return size > 5 ? static_cast<unsigned char>(data[5]) : -1;
}

// The engine with its COMMAND records (capabilities, receipts) kept from the wire, for
// --plain.
class PlainClient : public zolt::Client {
public:
    using zolt::Client::Client;

protected:
    int transmit(const zolt::RawPacket& datagram, zolt::HostId address) override {
        if (PacketType(datagram.Raw(), datagram.Size()) == zolt::PACKET_COMMAND) {
            return 0;
        }
        return zolt::Client::transmit(datagram, address);
    }
};

// Turns every engine notification into one event line.
class Reporter : public zolt::ConnectionHandler,
                 public zolt::HostConnectionHandler,
                 public zolt::ConnectionDataHandler,
                 public zolt::StatusHandler,
                 public zolt::MessageHandler {
public:
    // plain: COMMAND datagrams never leave, so they are not reported as sent.
    Reporter(EventPrinter& out, bool plain) : m_out(out), m_plain(plain) {}

    void HandleConnect(const std::string&) override {}
    void HandleDisconnect(zolt::DisconnectionReason reason) override {
        m_out.Line("DISCONNECT " + std::to_string(reason));
    }
    void HandlePing(time_t) override {}
    void HandleSendError(zolt::HostId, int) override {}

    void HandleHostConnect(zolt::HostId host, const std::string& name) override {
        m_out.Line("HOST_CONNECT " + Ip(host) + " " + PeerEscape(name));
    }
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) override {
        m_out.Line("HOST_DISCONNECT " + Ip(host) + " " + std::to_string(reason));
    }
    void HandleHostPing(zolt::HostId, time_t) override {}

    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override {
        m_out.Line("RECV " + Ip(host) + " " + std::to_string(PacketType(data, size)) + " " +
                   std::to_string(size));
    }
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override {
        const bool firstInit = !m_ready && host == 0 && PacketType(data, size) == 0;
        if (firstInit) {
            m_ready = true;
            m_out.Line("READY");
        }
        if (m_plain && PacketType(data, size) == zolt::PACKET_COMMAND) {
            return;
        }
        m_out.Line("SEND " + Ip(host) + " " + std::to_string(PacketType(data, size)) + " " +
                   std::to_string(size));
    }

    void HandleStatus(zolt::HostId host, const zolt::Status& status) override {
        m_out.Line("STATUS " + Ip(host) + " " + std::to_string(status.GetType()) + " " +
                   PeerEscape(status.GetDescription()));
    }
    void HandleMessage(zolt::HostId host, const zolt::Message& message) override {
        m_out.Line("MESSAGE " + Ip(host) + " " + PeerEscape(message.GetBody()));
    }

private:
    EventPrinter& m_out;
    const bool m_plain;
    bool m_ready = false;  // set by the first INIT broadcast, on the connecting thread
};

struct Options {
    std::string name;
    unsigned short port = 8989;
    int status = zolt::Status::Available;
    bool times = false;
    bool plain = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            options.port = static_cast<unsigned short>(std::atoi(argv[++i]));
        } else if (arg == "--status" && i + 1 < argc) {
            options.status = std::atoi(argv[++i]);
        } else if (arg == "--times") {
            options.times = true;
        } else if (arg == "--plain") {
            options.plain = true;
        } else if (options.name.empty() && !arg.empty() && arg[0] != '-') {
            options.name = arg;
        } else {
            return false;
        }
    }
    return !options.name.empty();
}

// The rest of a line after the first n space-separated words.
std::string RestAfterWords(const std::string& line, int n) {
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = line.find(' ', pos);
        if (pos == std::string::npos) {
            return "";
        }
        ++pos;
    }
    return line.substr(pos);
}

// Runs one command line; false when it asks to quit.
bool RunCommand(const std::string& line, zolt::Client& client, EventPrinter& out) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb.empty()) {
        return true;
    }
    if (verb == "quit") {
        return false;
    }
    if (verb == "msg") {
        std::string target;
        words >> target;
        zolt::HostId host = 0;
        if (!ParseHost(target, host)) {
            out.Line("ERROR bad address " + PeerEscape(target));
            return true;
        }
        if (!client.Send(zolt::Message(Unescape(RestAfterWords(line, 2))), host)) {
            out.Line("ERROR send failed");
        }
        return true;
    }
    if (verb == "status") {
        int type = 0;
        words >> type;
        client.SetStatus(
            zolt::Status(static_cast<zolt::Status::Type>(type), Unescape(RestAfterWords(line, 2))));
        return true;
    }
    out.Line("ERROR unknown command " + PeerEscape(verb));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--port N] [--status TYPE] [--times] [--plain] NAME\n",
                     argv[0]);
        return 2;
    }
    EventPrinter out(options.times);
    const zolt::Status status(static_cast<zolt::Status::Type>(options.status), "");
    std::unique_ptr<zolt::Client> engine =
        options.plain ? std::make_unique<PlainClient>(options.name, status, options.port)
                      : std::make_unique<zolt::Client>(options.name, status, options.port);
    zolt::Client& client = *engine;
    Reporter reporter(out, options.plain);
    client.RegisterConnectionHandler(&reporter);
    client.RegisterHostConnectionHandler(&reporter);
    client.RegisterConnectionDataHandler(&reporter);
    client.RegisterStatusHandler(&reporter);
    client.RegisterMessageHandler(&reporter);

    std::atomic<bool> connectFailed{false};
    std::thread loop([&] {
        if (!client.Connect()) {
            connectFailed = true;
            out.Line("ERROR cannot connect");
        }
    });

    std::string line;
    while (!connectFailed && std::getline(std::cin, line)) {
        if (!RunCommand(line, client, out)) {
            break;
        }
    }
    client.Disconnect();
    loop.join();
    return connectFailed ? 1 : 0;
}
