// The socket wrapper on the loopback interface of this host: unicast to 127.0.0.1 only.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "zolt/receivebatch.h"
#include "zolt/socket.h"

namespace {

const unsigned int kLoopback = 0x7F000001;

// Reads back the port the system chose when the socket was bound to 0. If getsockname fails, bound
// stays zeroed and the result is 0.
unsigned short PortOf(const SockUDP& sock) {
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(sock.sock(), reinterpret_cast<sockaddr*>(&bound), &len);
    return ntohs(bound.sin_port);
}

// All ones looks the same in either byte order, so what this pins down is the family and the port,
// which is stored as htons(9999).
TEST(SockAddrValue, BroadcastAddressInNetworkOrder) {
    const SockAddr all(0xFFFFFFFFu, 9999);
    EXPECT_EQ(all.GetIP(), "255.255.255.255");
    EXPECT_EQ(all.GetPort(), 9999);
    EXPECT_EQ(all.addr()->sin_family, AF_INET);
    EXPECT_EQ(all.addr()->sin_addr.s_addr, 0xFFFFFFFFu);
    EXPECT_EQ(all.addr()->sin_port, htons(9999));
}

TEST(SockAddrValue, HostOrderInAndOut) {
    const SockAddr peer(0xC0A80105u, 8989);
    EXPECT_EQ(peer.GetIP(), "192.168.1.5");
    EXPECT_EQ(peer.GetAddr(), 0xC0A80105u);
    EXPECT_EQ(peer.addr()->sin_addr.s_addr, htonl(0xC0A80105u));

    const SockAddr text("10.1.2.3", 7);
    EXPECT_EQ(text.GetAddr(), 0x0A010203u);
    EXPECT_EQ(text.GetPort(), 7);

    SockAddr changed;
    EXPECT_EQ(changed.GetIP(), "0.0.0.0");
    EXPECT_EQ(changed.GetPort(), 0);
    changed.SetIP("172.16.0.9");
    changed.SetPort(1234);
    sockaddr_in out{};
    changed.to(&out);
    // to() writes a sockaddr_in, and the sockaddr_in constructor reads it back, so IP and port
    // survive a full round trip.
    const SockAddr copy(out);
    EXPECT_EQ(copy.GetIP(), "172.16.0.9");
    EXPECT_EQ(copy.GetPort(), 1234);
    changed.SetAddr(0x01020304);
    EXPECT_EQ(changed.GetIP(), "1.2.3.4");
}

struct AtonCase {
    const char* text;
    bool accepted;
    // Only compared when accepted is true.
    unsigned int address;  // host order, when accepted
};

// Lets gtest name a failing case by its input text instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const AtonCase& c) {
    return os << c.text;
}

class InetAton : public testing::TestWithParam<AtonCase> {};

TEST_P(InetAton, FollowsTheInetAddrRule) {
    in_addr out{};
    const bool accepted = zolt::ParseIPv4(GetParam().text, &out);
    EXPECT_EQ(accepted, GetParam().accepted);
    if (accepted) {
        EXPECT_EQ(ntohl(out.s_addr), GetParam().address);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InetAton,
    testing::Values(AtonCase{"255.255.255.255", true, 0xFFFFFFFFu},
                    AtonCase{"10.99.1.2", true, 0x0A630102u}, AtonCase{"0.0.0.0", true, 0},
                    AtonCase{"localhost", false, 0}, AtonCase{"", false, 0},
                    AtonCase{"1.2.3.4.5", false, 0}, AtonCase{"256.1.1.1", false, 0},
                    AtonCase{"1.2.3.4 junk", true, 0x01020304u}, AtonCase{"1.2.3.4junk", false, 0},
                    AtonCase{"0x7f.1", true, 0x7F000001u},
                    // All ones written any other way is refused.
                    AtonCase{"0xffffffff", false, 0}, AtonCase{"4294967295", false, 0},
                    AtonCase{"255.255.255.255 ", false, 0}));

// Our parser lives in our namespace: other code in the process that calls inet_aton gets the
// C library's, which takes all ones in any form.
TEST(InetAtonLinkage, CLibraryFunctionIsNotReplaced) {
    // Each spelling goes to both parsers: ::inet_aton must accept it as 0xFFFFFFFF and ParseIPv4
    // must refuse it. The out value is checked before ParseIPv4 reuses it.
    for (const char* text : {"0xffffffff", "4294967295", "255.255.255.255 "}) {
        SCOPED_TRACE(text);
        in_addr out{};
        EXPECT_NE(::inet_aton(text, &out), 0);
        EXPECT_EQ(out.s_addr, 0xFFFFFFFFu);
        EXPECT_FALSE(zolt::ParseIPv4(text, &out));
    }
}

TEST(SockAddrValue, TextThatIsNoAddressGivesZero) {
    // Unparsable text yields address 0 rather than an exception.
    EXPECT_EQ(SockAddr("no address", 1).GetAddr(), 0u);
}

TEST(SockUdp, OwnsItsDescriptor) {
    int fd = -1;
    {
        SockUDP sock;
        EXPECT_FALSE(sock.IsOpened());
        EXPECT_EQ(sock.sock(), -1);
        sock.Open();
        EXPECT_TRUE(sock.IsOpened());
        fd = sock.sock();
        // fcntl F_GETFD returns 0 or more while the number is open, and -1 with errno EBADF once
        // it is closed.
        EXPECT_GE(fcntl(fd, F_GETFD), 0);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed by the destructor
    EXPECT_EQ(errno, EBADF);

    // Close alone, without the destructor, sets the number back to -1.
    SockUDP closed;
    closed.Open();
    closed.Close();
    EXPECT_FALSE(closed.IsOpened());
    EXPECT_EQ(closed.sock(), -1);
}

// Frees descriptor 0 for the test's own use and puts standard input back afterwards.
class StdinAside {
public:
    // F_DUPFD_CLOEXEC with a minimum of 3 keeps the saved copy off 0 to 2, so close(0) really
    // frees 0. If standard input was already closed, fcntl returns -1 and nothing is restored
    // later.
    StdinAside() : m_saved(fcntl(0, F_DUPFD_CLOEXEC, 3)) { close(0); }
    ~StdinAside() {
        if (m_saved >= 0) {
            // dup2 first closes whatever the test left on 0, then puts standard input back.
            dup2(m_saved, 0);
            close(m_saved);
        }
    }
    // Copying is deleted so that standard input is restored exactly once.
    StdinAside(const StdinAside&) = delete;
    StdinAside& operator=(const StdinAside&) = delete;

private:
    int m_saved;  // -1 when standard input was closed already
};

// The system hands out descriptor 0 like any other once standard input is closed.
TEST(SockUdp, DescriptorZeroIsAnOpenSocket) {
    StdinAside aside;
    {
        SockUDP sock;
        sock.Open();
        // The new socket gets the lowest free number; ASSERT because with 0 still taken the rest
        // would test nothing.
        ASSERT_EQ(sock.sock(), 0);
        EXPECT_TRUE(sock.IsOpened());
        sock.Bind(0);
        const unsigned char ping[] = {'p'};
        // Port 0 lets the system pick, and the socket sends to itself over loopback.
        EXPECT_EQ(sock.SendTo(ping, sizeof ping, SockAddr(kLoopback, PortOf(sock))), 1);
        // The wait is in microseconds, so 2000000 is two seconds.
        EXPECT_TRUE(sock.IsDataAvailable(2000000));
        sock.Close();
        EXPECT_FALSE(sock.IsOpened());
        EXPECT_EQ(sock.sock(), -1);
        // After Close, number 0 is free again and not reused by the wrapper.
        EXPECT_EQ(fcntl(0, F_GETFD), -1);
    }
    {
        SockUDP sock;
        sock.Open();
        ASSERT_EQ(sock.sock(), 0);
    }
    EXPECT_EQ(fcntl(0, F_GETFD), -1);  // closed by the destructor
    EXPECT_EQ(errno, EBADF);
}

// close() has released the number even when it reports an error, so the socket must not
// close it again: by then the number may belong to another file.
TEST(SockUdp, FailedCloseForgetsTheDescriptor) {
    int fd = -1;
    {
        SockUDP sock;
        sock.Open();
        fd = sock.sock();
        // Once the number is closed underneath it, the wrapper's own close() fails with EBADF.
        ASSERT_EQ(close(fd), 0);  // behind the socket's back: its own close() fails
        try {
            sock.Close();
            FAIL() << "closed a descriptor that was gone";
        } catch (const SockException& e) {
            // Close reports the failure under the name "SockUDP::Destroy".
            EXPECT_STREQ(e.what(), "SockUDP::Destroy");
            EXPECT_EQ(e.code(), EBADF);
        }
        EXPECT_FALSE(sock.IsOpened());
        EXPECT_EQ(sock.sock(), -1);

        // open takes the lowest free number, normally fd itself; otherwise dup3 moves the file
        // onto fd. This proves the destructor does not close the new file.
        const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        if (file != fd) {
            ASSERT_EQ(dup3(file, fd, O_CLOEXEC), fd);
            close(file);
        }
    }
    EXPECT_GE(fcntl(fd, F_GETFD), 0);  // the destructor left the new file alone
    close(fd);
}

TEST(SockUdp, WaitWithNothingPendingEndsQuickly) {
    // The int constructor opens the socket and binds it; 0 picks a free port.
    SockUDP sock(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sock.IsDataAvailable(3));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Generous: the point is that 3 means microseconds, not milliseconds or seconds.
    EXPECT_LT(waited, std::chrono::milliseconds(500));
}

TEST(SockUdp, DatagramRoundTripOnLoopback) {
    SockUDP receiver(0);
    SockUDP sender(0);
    const unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(sender.SendTo(hello, sizeof hello, SockAddr(kLoopback, PortOf(receiver))), 5);
    ASSERT_TRUE(receiver.IsDataAvailable(2000000));
    EXPECT_TRUE(receiver.IsDataAvailable(-1));  // still pending: waiting does not consume

    unsigned char buf[64] = {};
    SockAddr from;
    bool truncated = true;
    // truncated starts as true so the test can see RecvFrom clear it.
    EXPECT_EQ(receiver.RecvFrom(buf, sizeof buf, from, truncated), 5);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(std::string(buf, buf + 5), "hello");
    EXPECT_EQ(from.GetAddr(), kLoopback);
    EXPECT_EQ(from.GetPort(), PortOf(sender));
    EXPECT_FALSE(receiver.IsDataAvailable(3));
}

TEST(SockUdp, LongDatagramIsCutAndFlagged) {
    SockUDP receiver(0);
    SockUDP sender(0);
    const SockAddr to(kLoopback, PortOf(receiver));
    // The 5000-byte datagram comes out as 4096 bytes with truncated set, and its remaining bytes
    // are dropped. The next receive therefore gets the second datagram, which exactly fills the
    // buffer and is not flagged.
    const std::vector<unsigned char> big(5000, 0x5A);
    ASSERT_EQ(sender.SendTo(big.data(), big.size(), to), 5000);
    ASSERT_EQ(sender.SendTo(big.data(), 4096, to), 4096);
    ASSERT_EQ(sender.SendTo(big.data(), 4096, to), 4096);

    std::vector<unsigned char> buf(4096);
    SockAddr from;
    bool truncated = false;
    ASSERT_TRUE(receiver.IsDataAvailable(2000000));
    EXPECT_EQ(receiver.RecvFrom(buf.data(), buf.size(), from, truncated), 4096);
    EXPECT_TRUE(truncated);
    ASSERT_TRUE(receiver.IsDataAvailable(2000000));
    EXPECT_EQ(receiver.RecvFrom(buf.data(), buf.size(), from, truncated), 4096);
    EXPECT_FALSE(truncated);
    // The plain form cuts the same way.
    ASSERT_TRUE(receiver.IsDataAvailable(2000000));
    // Without the flag argument the call returns the buffer size, 100.
    EXPECT_EQ(receiver.RecvFrom(buf.data(), 100, from), 100);
}

// Several waiting datagrams come out of one call, in order, each with its sender, its size
// and whether it was cut; with nothing waiting the call returns 0 at once.
TEST(SockUdp, BatchReceiveTakesWhatIsWaiting) {
    SockUDP receiver(0);
    SockUDP sender(0);
    const SockAddr to(kLoopback, PortOf(receiver));
    const std::vector<unsigned char> big(5000, 0x5A);
    ASSERT_EQ(sender.SendTo(big.data(), 3, to), 3);
    ASSERT_EQ(sender.SendTo(big.data(), 5000, to), 5000);
    ASSERT_EQ(sender.SendTo(big.data(), 4096, to), 4096);
    ASSERT_TRUE(receiver.IsDataAvailable(2000000));

    // Takes at most two datagrams of up to 4096 bytes per call. The first call gets the 3-byte
    // datagram and the cut 5000-byte one; the second gets the 4096-byte one; the third finds
    // nothing and returns 0.
    zolt::ReceiveBatch batch(2, 4096);
    ASSERT_EQ(batch.Receive(receiver), 2);
    EXPECT_EQ(batch.Size(0), 3u);
    EXPECT_FALSE(batch.Truncated(0));
    EXPECT_EQ(batch.From(0).GetAddr(), kLoopback);
    EXPECT_EQ(batch.From(0).GetPort(), PortOf(sender));
    EXPECT_EQ(batch.Data(0)[2], 0x5A);
    EXPECT_TRUE(batch.Truncated(1));
    ASSERT_EQ(batch.Receive(receiver), 1);
    EXPECT_EQ(batch.Size(0), 4096u);
    EXPECT_FALSE(batch.Truncated(0));
    EXPECT_EQ(batch.Receive(receiver), 0);
}

// Failing calls throw the operation's name and the system error; the socket stays as it was.
struct FailureCase {
    const char* name;
    std::function<void(SockUDP&)> call;
    const char* message;
    int code;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << c.name;
}

class SockUdpFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SockUdpFailure, ThrowsNameAndErrno) {
    SockUDP sock;
    sock.Open();
    // The number is recorded so the test can check that a throwing call neither closes nor
    // replaces the descriptor.
    const SOCKET before = sock.sock();
    try {
        GetParam().call(sock);
        FAIL() << "no exception";
    } catch (const SockException& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
        EXPECT_EQ(e.code(), GetParam().code);
        // A copy of the exception must keep both the message and the code.
        const SockException copy(e);
        EXPECT_STREQ(copy.what(), GetParam().message);
        EXPECT_EQ(copy.code(), GetParam().code);
    }
    EXPECT_EQ(sock.sock(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SockUdpFailure,
    testing::Values(FailureCase{"BindPortInUse",
                                [](SockUDP& sock) {
                                    // Static, so it is created on first use and stays bound for
                                    // the whole process, keeping its port taken.
                                    static SockUDP holder(0);
                                    sock.Bind(PortOf(holder));
                                },
                                "SockUDP::Bind", EADDRINUSE},
                    FailureCase{"SendTooLong",
                                [](SockUDP& sock) {
                                    // 70000 bytes exceeds the largest UDP payload IPv4 can carry,
                                    // so sendto fails with EMSGSIZE.
                                    const std::vector<unsigned char> huge(70000);
                                    sock.SendTo(huge.data(), huge.size(), SockAddr(kLoopback, 9));
                                },
                                "SockUDP::SendTo", EMSGSIZE},
                    FailureCase{"SetUnknownOption",
                                [](SockUDP& sock) {
                                    const int one = 1;
                                    // 12345 is not a SOL_SOCKET option, so the kernel answers
                                    // ENOPROTOOPT.
                                    sock.SetOpt(SOL_SOCKET, 12345, &one, sizeof one);
                                },
                                "SockUDP::SetOpt", ENOPROTOOPT},
                    FailureCase{"GetUnknownOption",
                                [](SockUDP& sock) {
                                    int value = 0;
                                    socklen_t len = sizeof value;
                                    sock.GetOpt(SOL_SOCKET, 12345, &value, &len);
                                },
                                "SockUDP::GetOpt", ENOPROTOOPT},
                    FailureCase{"ReceiveOnNoSocket",
                                [](SockUDP& sock) {
                                    // Only the descriptor number matters: a file that is no socket.
                                    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
                                    // dup2 closes the socket and puts /dev/null on its number; the
                                    // wrapper still holds that number, and the wrapper's
                                    // destructor later closes the file.
                                    dup2(file, sock.sock());
                                    close(file);
                                    unsigned char buf[8];
                                    SockAddr from;
                                    sock.RecvFrom(buf, sizeof buf, from);
                                },
                                "SockUDP::RecvFrom", ENOTSOCK}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The lowest free descriptor number, which the next open file gets.
int NextDescriptor() {
    // Opening and closing at once leaves the number free again; -1 if open fails.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    return fd;
}

TEST(SockUdp, BindingConstructorThrows) {
    SockUDP holder(0);
    // Taken while the holder socket is open, so it is the number the second socket will receive.
    const int next = NextDescriptor();
    try {
        SockUDP second(PortOf(holder));
        FAIL() << "bound a port in use";
    } catch (const SockException& e) {
        EXPECT_STREQ(e.what(), "SockUDP::Bind");
        EXPECT_EQ(e.code(), EADDRINUSE);
    }
    // The same number is free again, so the failed constructor did not keep its socket open.
    EXPECT_EQ(NextDescriptor(), next);  // the socket that could not bind was closed
}

TEST(SockUdp, BroadcastOptionReadsBack) {
    SockUDP sock(0);
    const int one = 1;
    // SetOpt and GetOpt take setsockopt-style arguments; the value read back must be 1.
    sock.SetOpt(SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    int value = 0;
    socklen_t len = sizeof value;
    sock.GetOpt(SOL_SOCKET, SO_BROADCAST, &value, &len);
    EXPECT_EQ(value, 1);
}

}  // namespace
