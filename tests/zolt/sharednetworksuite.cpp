/*
 * Builds one three-namespace TestNetwork per suite. A construction error is stored in s_failure,
 * so each test's SetUp fails with that message instead of the suite aborting. Without permission
 * every test is skipped.
 */
#include "sharednetworksuite.h"

#include <exception>

std::unique_ptr<TestNetwork> SharedNetworkSuite::s_network;
std::string SharedNetworkSuite::s_failure;

void SharedNetworkSuite::SetUpTestSuite() {
    if (!TestNetwork::Allowed()) return;
    try {
        s_network = std::make_unique<TestNetwork>("zn", 3);
    } catch (const std::exception& e) {
        s_failure = e.what();
    }
}

void SharedNetworkSuite::TearDownTestSuite() {
    s_network.reset();
}

void SharedNetworkSuite::SetUp() {
    if (!TestNetwork::Allowed()) {
        GTEST_SKIP() << "network namespaces need root";
    }
    ASSERT_TRUE(s_network) << s_failure;
}

std::unique_ptr<EnginePeer> SharedNetworkSuite::StartPeer(int i, const std::string& name) {
    auto peer =
        std::make_unique<EnginePeer>(s_network->Namespace(i), name, s_network->Address(i), kPort);
    peer->StartConnect();
    // On timeout this records a failure but still returns the peer.
    EXPECT_TRUE(PollUntil([&] { return peer->Engine().GetHost() != 0; }, kWait))
        << name << " never heard its own announcement";
    return peer;
}
