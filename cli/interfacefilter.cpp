#include "interfacefilter.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "runtimefailure.h"

namespace dravikcli {

void InterfaceFilter::RestrictTo(const zolt::LocalInterfaces::Broadcast& lan) {
    const int fd = Descriptor();
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, lan.Interface.c_str(),
                   static_cast<socklen_t>(lan.Interface.size())) != 0) {
        throw RuntimeFailure("cannot keep to interface " + lan.Interface + ": " +
                             std::strerror(errno));
    }
    // Whatever came from other interfaces between binding and now is dropped; nobody has
    // heard of us yet, so nothing is lost that would not come again.
    unsigned char discard[1];
    while (recv(fd, discard, sizeof discard, MSG_DONTWAIT) >= 0) {
    }
    m_lan = lan;
}

int InterfaceFilter::Send(const zolt::RawPacket& datagram, zolt::HostId address) {
    if (m_lan && (address & m_lan->Netmask) != (m_lan->Address & m_lan->Netmask)) {
        return 0;
    }
    return Inner().Send(datagram, address);
}

}  // namespace dravikcli
