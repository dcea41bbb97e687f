#pragma once

#include <wx/confbase.h>

#include "datagramtap.h"
#include "engineevents.h"
#include "linesender.h"
#include "networkprobe.h"
#include "ownpeer.h"
#include "services.h"
#include "zoltclient.h"

namespace vemba {

class ChatHistory;

// The engine as the windows reach it: each of the model's narrow interfaces over the one
// ZoltClient the application owns. The windows see only the interfaces (Services).
class EngineAdapter final : public OwnPeer,
                            public EngineEvents,
                            public LineSender,
                            public DatagramTap,
                            public NetworkProbe {
public:
    // engine outlives the object.
    explicit EngineAdapter(ZoltClient& engine) : m_engine(engine) {}

    // Every interface the windows use bound to this object, with settings and history (which
    // outlive the services as this object does).
    Services ServicesWith(wxConfigBase& settings, ChatHistory& history);

    bool IsConnected() const override;
    void Connect() override;
    void Disconnect() override;
    std::string GetName() const override;
    void SetName(const std::string& name) override;
    zolt::Status GetStatus() const override;
    void SetStatus(const zolt::Status& status) override;
    void SetOtherNetworks(const std::vector<zolt::HostId>& addresses) override;

    void SetEvtHandler(wxEvtHandler* handler) override;
    PendingEvents::Batch DeliverPending(wxEvtHandler& handler) override;

    std::vector<zolt::SentPart> SendLine(const std::string& body, zolt::HostId host) override;

    void SetDatagramsWanted(bool wanted) override;
    zolt::HostId OwnHost() const override;
    uint16_t Port() const override;

    Reading Read(std::chrono::milliseconds wait) override;

private:
    ZoltClient& m_engine;
};

}  // namespace vemba
