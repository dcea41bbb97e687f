#pragma once

#include <sys/socket.h>

#include <cstddef>

#include "zolt/sockaddr.h"
#include "zolt/sockexception.h"

typedef int SOCKET;

// Owner of one IPv4 UDP socket descriptor. Every failing system call throws SockException
// naming the operation; IsDataAvailable never throws. Sending and receiving on one socket
// from two threads is allowed; opening and closing are not concurrent with either.
class SockUDP {
public:
    SockUDP() : m_sock(-1) {}
    // Open(), then Bind(port); a failed Bind closes the descriptor again.
    explicit SockUDP(unsigned short port);
    ~SockUDP();

    SockUDP(const SockUDP&) = delete;
    SockUDP& operator=(const SockUDP&) = delete;

    void Open();
    // Call only on an open socket. Even a close() that reports an error has released the
    // descriptor (Linux), so the socket counts as closed before the exception leaves.
    void Close();
    bool IsOpened() const { return m_sock >= 0; }
    // Binds to port on all local addresses; 0 lets the system choose.
    void Bind(unsigned short port);

    // Receives one datagram, cut to len bytes; returns the bytes stored.
    int RecvFrom(unsigned char* buf, size_t len, SockAddr& from);
    // As RecvFrom but without waiting, and telling whether the datagram was longer than
    // len; returns -1 (and throws nothing) when no datagram is waiting.
    int RecvFrom(unsigned char* buf, size_t len, SockAddr& from, bool& truncated);
    // Receives up to count waiting datagrams in one call (recvmmsg), without waiting;
    // returns how many arrived, 0 when none was waiting.
    int RecvMany(mmsghdr* messages, unsigned int count);
    int SendTo(const unsigned char* buf, size_t len, const SockAddr& to);

    void SetOpt(int level, int name, const void* value, socklen_t len);
    void GetOpt(int level, int name, void* value, socklen_t* len);

    // Waits until the socket is readable or timeout microseconds have passed (-1: no
    // limit). True only when it became readable.
    bool IsDataAvailable(int timeout);

    // -1 while closed.
    SOCKET sock() const { return m_sock; }

private:
    int receive(unsigned char* buf, size_t len, SockAddr& from, bool& truncated, int flags);

    SOCKET m_sock;
};
