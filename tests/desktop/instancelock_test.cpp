// The single-instance lock: where it goes when the home directory is read-only or missing,
// the lock file that lives as long as the lock, and failures told on standard error instead
// of shown in a box.
#include "instancelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>

#include <vector>

#include "logcapture.h"
#include "recordedoutput.h"
#include "tempdir.h"

namespace {

struct stat StatOf(const wxString& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.fn_str(), &st), 0) << path;
    return st;
}

TEST(InstanceLockTest, GoesWhereItMayWrite) {
    TempDir dir("instancelock");
    const wxString home = dir.File("home");
    const wxString runtime = dir.File("runtime");
    const wxString tmp = dir.File("tmp");
    for (const wxString& d : {home, runtime, tmp}) wxMkdir(d, 0755);
    const wxString own =
        wxString::Format("%s/dravik-%lu", tmp, static_cast<unsigned long>(geteuid()));

    RecordedOutput report;
    EXPECT_EQ(vemba::LockDirectory(home, runtime, tmp, report), home);
    chmod(home.fn_str(), 0555);
    EXPECT_EQ(vemba::LockDirectory(home, runtime, tmp, report), runtime);
    EXPECT_EQ(vemba::LockDirectory(dir.File("missing"), runtime, tmp, report), runtime);
    EXPECT_EQ(vemba::LockDirectory(home, "", tmp, report), own);
    EXPECT_EQ(StatOf(own).st_mode & 0777, 0700u);
    EXPECT_EQ(vemba::LockDirectory(home, "", tmp, report), own) << "made once, used again";
    EXPECT_TRUE(report.lines.empty());

    // Someone else's name in a shared directory: refused, and said so.
    chmod(own.fn_str(), 0777);
    EXPECT_EQ(vemba::LockDirectory(home, "", tmp, report), "");
    wxRmdir(own);
    ASSERT_EQ(symlink(runtime.fn_str(), own.fn_str()), 0);
    EXPECT_EQ(vemba::LockDirectory(home, "", tmp, report), "");
    const wxString refusal = "dravik: no directory for the single-instance lock (" + own +
                             " is no directory of this user's alone); a second start will not "
                             "be refused\n";
    EXPECT_EQ(report.lines, (std::vector<wxString>{refusal, refusal}));
}

// The lock file exists while the lock does; a lock that cannot be taken is reported
// instead of shown, and the program runs.
TEST(InstanceLockTest, FailuresAreReportedNotShown) {
    TempDir dir("instancelock");
    RecordedOutput report;
    vemba::LogCapture shown;
    {
        vemba::InstanceLock lock("dravik-test", dir.Path(), report);
        EXPECT_FALSE(lock.AnotherRunning());
        EXPECT_TRUE(wxFileExists(dir.File("dravik-test")));
    }
    EXPECT_FALSE(wxFileExists(dir.File("dravik-test")));
    EXPECT_TRUE(report.lines.empty());
    {
        vemba::InstanceLock lock("dravik-test", dir.File("missing"), report);
        EXPECT_FALSE(lock.AnotherRunning());
    }
    {
        vemba::InstanceLock lock("dravik-test", "", report);
        EXPECT_FALSE(lock.AnotherRunning());
    }
    EXPECT_TRUE(shown.Records().empty()) << shown.Records().front().text;
    ASSERT_FALSE(report.lines.empty());
    for (const wxString& line : report.lines) {
        EXPECT_TRUE(line.StartsWith("dravik: ") && line.EndsWith("\n")) << line;
    }
    EXPECT_TRUE(report.lines.front().Contains(dir.File("missing"))) << report.lines.front();
}

}  // namespace
