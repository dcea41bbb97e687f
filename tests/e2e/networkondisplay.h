#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "e2eenvironment.h"
#include "testnetwork.h"
#include "xsession.h"
#include "zolt/defs.h"

// Namespaces 1..namespaces of one private network, for real programs that show their
// windows on the test display. Without root a test skips; without a usable display it
// fails. A fixture that sets up more calls this SetUp first and stops when it did not get
// through (IsSkipped() or HasFatalFailure()).
class NetworkOnDisplay : public testing::Test {
protected:
    explicit NetworkOnDisplay(int namespaces) : m_namespaces(namespaces) {}

    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "network namespaces need root";
        }
        ASSERT_TRUE(E2EEnvironment::DisplayOk()) << "no usable X display";
        m_net = std::make_unique<TestNetwork>("zt", m_namespaces);
        m_x = std::make_unique<XSession>();
    }

    bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    std::string Ns(int i) const { return m_net->Namespace(i); }
    std::string Ip(int i) const { return zolt::HostIdToString(m_net->Address(i)); }

    std::unique_ptr<TestNetwork> m_net;
    std::unique_ptr<XSession> m_x;

private:
    int m_namespaces;
};
