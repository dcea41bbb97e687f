#include <gtest/gtest.h>

#include <csignal>

#include "e2eenvironment.h"

int main(int argc, char** argv) {
    // A peer tool that has died must fail a test, not kill it through a write to its pipe.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new E2EEnvironment);
    return RUN_ALL_TESTS();
}
