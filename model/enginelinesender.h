#pragma once

#include "linesender.h"
#include "zoltclient.h"

namespace vemba {

// A chat's lines to the engine.
class EngineLineSender final : public LineSender {
public:
    // engine outlives the object.
    explicit EngineLineSender(ZoltClient& engine) : m_engine(engine) {}

    std::vector<zolt::SentPart> SendLine(const std::string& body, zolt::HostId host) override {
        return m_engine.SendLine(body, host);
    }
    bool IsConnected() const override { return m_engine.IsConnected(); }

private:
    ZoltClient& m_engine;
};

}  // namespace vemba
