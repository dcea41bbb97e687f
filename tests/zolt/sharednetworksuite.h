#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "enginepeer.h"
#include "polluntil.h"
#include "testnetwork.h"

// The protocol's port, and how long a test waits for what should come at once.
inline constexpr unsigned short kPort = 8989;
inline constexpr std::chrono::milliseconds kWait{5000};

// A suite whose tests share one network of three namespaces, made when the suite starts and
// removed when it ends; without root (namespaces need it) every test is skipped.
class SharedNetworkSuite : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static TestNetwork& Network() { return *s_network; }
    // An engine in namespace i, connected, once it has heard its own announcement.
    static std::unique_ptr<EnginePeer> StartPeer(int i, const std::string& name);

private:
    static std::unique_ptr<TestNetwork> s_network;
    static std::string s_failure;
};
