#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "peerdatagrams.h"

// Random datagrams of every type, as a hostile or broken host sends them: random flags,
// nicks, descriptions and lines made of hostile texts (hostiletexts.h), COMMANDs with the
// program's own command codes and others, and now and then a datagram damaged after it was
// framed (bits flipped, cut, lengthened, a wrong length field). The same seed gives the
// same datagrams in the same order.
class FuzzDatagrams {
public:
    explicit FuzzDatagrams(uint32_t seed) : m_random(seed) {}

    // Any type, an unknown one now and then.
    DatagramBytes Any();
    // Any type but INIT: what a host sends that never announces itself.
    DatagramBytes AnyButInit();
    // An INIT with a hostile nick, framed for one receiver or with the to-all flag.
    DatagramBytes Rename();

private:
    DatagramBytes OfType(int type);
    unsigned char Flags();
    std::string Text(size_t maxBytes);
    std::string InitPayload();
    std::string StatusPayload();
    std::string CommandPayload();
    // Damages a framed datagram in one of several ways, at random.
    void Damage(DatagramBytes& datagram);

    std::mt19937 m_random;
};

// A datagram with flags, type and payload, its length field right.
DatagramBytes Framed(unsigned char flags, unsigned char type, const std::string& payload);

// The INIT that froze a chat window open with its sender: flags 0xe6 (the to-all flag among
// them, though it came to one host) and the 26-byte nick hostile::FrozenChatName().
DatagramBytes FrozenChatInit();
