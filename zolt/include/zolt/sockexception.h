#pragma once

#include <exception>
#include <string>

// A failed socket call: the operation's name ("SockUDP::Bind") and the system error
// number taken right after the call.
class SockException : public std::exception {
public:
    SockException(const std::string& msg, int code) : m_msg(msg), m_code(code) {}
    ~SockException() override = default;

    const char* what() const noexcept override { return m_msg.c_str(); }
    int code() const { return m_code; }

private:
    std::string m_msg;
    int m_code;
};
