#include "monitorcommand.h"

#include "datagramprinter.h"
#include "exitcode.h"
#include "runtimefailure.h"
#include "session.h"

namespace dravikcli {

int MonitorCommand::Run() {
    LinePrinter out(stdout);
    DatagramPrinter printer(out, m_options.json);
    Session session(m_options, m_waiter);
    session.Engine().RegisterConnectionDataHandler(&printer);
    session.Start();
    m_waiter.WaitFor([&] { return session.Broken(); });
    session.Stop();
    if (session.Broken()) {
        throw RuntimeFailure("the network socket failed; stopped monitoring");
    }
    return kExitOk;
}

}  // namespace dravikcli
