// The single-instance lock's name: the usual settings file keeps the name every earlier
// version used, any other file gets one of its own that stays the same from run to run.
#include "lockname.h"

#include <gtest/gtest.h>

namespace {

using vemba::LockName;

const wxString kDefault = "/home/alice/dravik.cfg";

TEST(LockName, DefaultFileKeepsTheNameOfEarlierVersions) {
    EXPECT_EQ(LockName("dravik", "alice", wxString(), kDefault), "dravik-alice");
    EXPECT_EQ(LockName("dravik", "alice", kDefault, kDefault), "dravik-alice");
}

TEST(LockName, OtherFilesGetNamesOfTheirOwn) {
    const wxString work = LockName("dravik", "alice", "/home/alice/work.cfg", kDefault);
    const wxString play = LockName("dravik", "alice", "/home/alice/play.cfg", kDefault);
    EXPECT_TRUE(work.StartsWith("dravik-alice-")) << work;
    EXPECT_NE(work, play);
    EXPECT_NE(work, "dravik-alice");
    // Fixed across runs and builds: a running program and the next start must agree.
    EXPECT_EQ(work, "dravik-alice-bd87372f751bfaa2");
    EXPECT_EQ(LockName("dravik", "bob", "/home/alice/work.cfg", kDefault),
              "dravik-bob-bd87372f751bfaa2");
}

}  // namespace
