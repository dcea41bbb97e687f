/*
 * Turns each datagram the engine reports, in or out, into one DatagramView line on the shared
 * printer: the JSON object, or the local time with milliseconds followed by the text.
 */
#include "datagramprinter.h"

#include "clocktext.h"
#include "datagramview.h"

namespace dravikcli {
namespace {

std::string Line(const DatagramView& view, bool json) {
    return json ? view.Json() : ClockText(true) + " " + view.Text();
}

}  // namespace

void DatagramPrinter::HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) {
    m_out.Line(Line(DatagramView(DatagramView::Direction::In, host, data, size), m_json));
}

void DatagramPrinter::HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) {
    m_out.Line(Line(DatagramView(DatagramView::Direction::Out, host, data, size), m_json));
}

}  // namespace dravikcli
