#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

// One IPv4 endpoint, kept in network byte order exactly as the system calls take it.
class SockAddr {
public:
    // 0.0.0.0 port 0.
    SockAddr();
    // Address and port in host byte order (a zolt::HostId is such an address).
    SockAddr(unsigned int addr, unsigned short port);
    // Dotted text; text that is no address gives 0.0.0.0.
    SockAddr(const std::string& ip, unsigned short port);
    explicit SockAddr(const sockaddr_in& addr);

    unsigned int GetAddr() const;
    void SetAddr(unsigned int addr);
    unsigned short GetPort() const;
    void SetPort(unsigned short port);
    std::string GetIP() const;
    void SetIP(const std::string& ip);

    void from(const sockaddr_in* addr) { m_addr = *addr; }
    void to(sockaddr_in* addr) const { *addr = m_addr; }
    const sockaddr_in* addr() const { return &m_addr; }

    // Reverse look-up of a dotted address; ip itself when it fails.
    static std::string Host(const std::string& ip);
    // Forward look-up; host itself when it fails.
    static std::string IP(const std::string& host);

private:
    sockaddr_in m_addr;
};

namespace zolt {

// Text to address with the classic inet_addr rule: true on success, false when the text is no
// dotted address (the all-ones result counts only for "255.255.255.255" itself, so "0xffffffff"
// is refused although the C library's inet_aton takes it).
bool ParseIPv4(const char* text, in_addr* addr) noexcept;

}  // namespace zolt
