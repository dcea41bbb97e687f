#pragma once

#include "lineprinter.h"
#include "zolt/connectiondatahandler.h"

namespace dravikcli {

// Prints every datagram the engine sends or receives as a DatagramView line, text lines
// after the local time.
class DatagramPrinter : public zolt::ConnectionDataHandler {
public:
    DatagramPrinter(LinePrinter& out, bool json) : m_out(out), m_json(json) {}

    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override;
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override;

private:
    LinePrinter& m_out;
    const bool m_json;
};

}  // namespace dravikcli
