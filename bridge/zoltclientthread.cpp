#include "zoltclientthread.h"

#include <pthread.h>

#include "zoltclient.h"

namespace vemba {

ZoltClientThread::ZoltClientThread(ZoltClient& client)
    : wxThread(wxTHREAD_JOINABLE), m_client(client) {}

wxThread::ExitCode ZoltClientThread::Entry() {
    // Named so that the worker can be told apart in ps, gdb and the tests.
    pthread_setname_np(pthread_self(), "zolt-client");
    m_client.Run();
    return 0;
}

}  // namespace vemba
