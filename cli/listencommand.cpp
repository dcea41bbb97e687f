/*
 * Connects a peer table and a printer to a session's engine, then runs until the waiter wakes. It
 * stops the session and turns a broken socket into a RuntimeFailure.
 */
#include "listencommand.h"

#include "exitcode.h"
#include "listenprinter.h"
#include "peertable.h"
#include "runtimefailure.h"
#include "session.h"

namespace dravikcli {

int ListenCommand::Run() {
    LinePrinter out(stdout);
    PeerTable peers(m_waiter);
    ListenPrinter printer(out, peers, m_options.json);
    // The table and printer refer to each other: the table reports presence changes to the
    // printer, and the printer looks up senders' nicks in the table.
    peers.SetListener(&printer);
    Session session(m_options, m_waiter);
    session.Engine().RegisterHostConnectionHandler(&peers);
    session.Engine().RegisterStatusHandler(&peers);
    session.Engine().RegisterMessageHandler(&printer);
    session.Start();
    // Wakes on a signal or once the socket breaks. Stop runs in both cases before the check below.
    m_waiter.WaitFor([&] { return session.Broken(); });
    session.Stop();
    if (session.Broken()) {
        throw RuntimeFailure("the network socket failed; stopped listening");
    }
    return kExitOk;
}

}  // namespace dravikcli
