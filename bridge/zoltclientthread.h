#pragma once

#include <wx/thread.h>

namespace vemba {

class ZoltClient;

// The worker thread that runs the loop of an engine already opened. Joinable: the bridge
// waits for it and then deletes it.
class ZoltClientThread : public wxThread {
public:
    explicit ZoltClientThread(ZoltClient& client);

protected:
    ExitCode Entry() override;

private:
    ZoltClient& m_client;
};

}  // namespace vemba
