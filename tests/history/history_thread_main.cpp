// The history tests that need a file system of their own: a mount namespace for the process,
// made before any thread exists so that every thread of it lives there and nothing mounted
// reaches the system's.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "privatemounts.h"

namespace {
bool g_privateMounts = false;
}

bool PrivateMounts() {
    return g_privateMounts;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    g_privateMounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
