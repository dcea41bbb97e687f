// Opening the history: where it goes, what a new or empty file becomes, and the files it
// must refuse without changing a byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filestate.h"
#include "historystore.h"
#include "rawdatabase.h"
#include "samplelines.h"
#include "scopedenvironment.h"
#include "tempdir.h"

namespace {

using vemba::HistoryLine;
using vemba::HistoryStore;

// Returns only the permission bits (07777 masks off the file type), or 0 when stat fails, so a
// missing path never equals an expected mode such as 0700.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The temporary ofstream is closed at the end of the statement, so the file holds exactly these
// bytes before the next statement runs; trunc makes an empty string give a zero-length file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything before the last slash: "/tmp/x/profile/history.sqlite3" gives "/tmp/x/profile". A
// path without a slash makes rfind return npos, and substr(0, npos) returns the whole path.
std::string FolderOfFile(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The seed is fixed, so every call with the same size returns the same bytes and a failing case
// repeats exactly.
std::string RandomBytes(size_t size) {
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    // Each mt19937 draw is 32 bits, and only its low byte is kept.
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A history as this build leaves it, with enough lines to span many pages.
void MakeHistory(const std::string& path) {
    // The store is destroyed when the function returns, so the file is closed before callers read
    // or alter its bytes.
    HistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    // 40 lines of 1500 bytes come to 60000 bytes of text, well over the six 4096-byte pages the
    // page-overwrite case asserts. Peers alternate between two names, and texts cycle through 'a'
    // to 'z'.
    for (int i = 0; i < 40; ++i) {
        // An ASSERT in a void helper only returns from the helper, so the calling case goes on and
        // a failure shows up there as a later mismatch.
        ASSERT_GT(store.Append(MakeLine(i % 2 ? "alice" : "bob", std::string(1500, 'a' + i % 26))),
                  0);
    }
}

// A new history is made with the folders above it, private to the user.
TEST(HistoryOpenTest, MakesANewFileAndItsFoldersPrivately) {
    TempDir scratch{"history"};
    const std::string top = scratch.File("data");
    // Neither "data" nor "dravik" exists yet, so Open must create two levels of folders.
    const std::string path = top + "/dravik/history.sqlite3";
    {
        HistoryStore store;
        ASSERT_TRUE(store.Open(path)) << store.Error();
        EXPECT_TRUE(store.IsOpen());
        EXPECT_GT(store.Append(MakeLine("alice", "hi")), 0) << store.Error();
    }
    EXPECT_EQ(ModeOf(top), 0700u);
    EXPECT_EQ(ModeOf(top + "/dravik"), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
    RawDatabase raw(path);
    EXPECT_EQ(raw.Value("PRAGMA user_version"), std::to_string(HistoryStore::SchemaVersion));
    // journal_mode is read on a fresh connection after the store closed, so "wal" shows that the
    // mode stays set in the file itself.
    EXPECT_EQ(raw.Value("PRAGMA journal_mode"), "wal");
}

// An empty file (what an interrupted first start can leave) is a new database: it gets the
// schema and keeps its permissions.
TEST(HistoryOpenTest, MigratesAnEmptyFile) {
    TempDir scratch{"history"};
    const std::string path = scratch.File("history.sqlite3");
    WriteFile(path, "");
    // 0640 differs from the 0600 a new file gets, so the later mode check tells a kept mode from a
    // reset one.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    HistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    const int64_t id = store.Append(MakeLine("alice", "first"));
    EXPECT_GT(id, 0) << store.Error();
    EXPECT_EQ(store.Last("alice", 5).size(), 1u);
    EXPECT_EQ(ModeOf(path), 0640u);
    RawDatabase raw(path);
    EXPECT_EQ(raw.Value("PRAGMA user_version"), std::to_string(HistoryStore::SchemaVersion));
}

// Files that are not a history this build may write: Open fails, says why and what to do
// (naming the file or folder), and leaves the file as it was, nothing made beside it. A file
// or folder without write permission counts as read-only even for root.
TEST(HistoryOpenTest, RefusesUnusableFilesWithoutTouchingThem) {
    // One unusable file: how to make it and which parts its error must contain.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        std::vector<std::string> saying;  // in Error(), besides the file's or folder's name
        // When true, the quoted name expected in Error() is the folder rather than the file.
        bool namesFolder = false;
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const std::string& path) { WriteFile(path, RandomBytes(8192)); },
         {"is damaged or is not a dravik history", "move it aside"}},
        {"an SQLite header and then garbage",
         [](const std::string& path) {
             // std::string(ptr, 16) keeps the literal's terminating NUL, so the header is 16 bytes
             // and the file totals 4096.
             WriteFile(path, std::string("SQLite format 3", 16) + RandomBytes(4080));
         },
         {"is damaged or is not a dravik history", "move it aside"}},
        {"a history cut in half",
         [](const std::string& path) {
             MakeHistory(path);
             // The whole file is read, then only its first half is written back.
             const std::string bytes = FileState::Of(path).bytes;
             WriteFile(path, bytes.substr(0, bytes.size() / 2));
         },
         {"is damaged or is not a dravik history", "move it aside"}},
        {"a history with one page overwritten",
         [](const std::string& path) {
             MakeHistory(path);
             std::string bytes = FileState::Of(path).bytes;
             // The overwrite spans bytes 16392 to 20391, inside the fifth 4096-byte page, so the
             // file must be longer than six pages for that page to lie in the middle.
             ASSERT_GT(bytes.size(), 6u * 4096);
             bytes.replace(4 * 4096 + 8, 4000, RandomBytes(4000));
             WriteFile(path, bytes);
         },
         {"is damaged or is not a dravik history", "move it aside"}},
        {"a history of a newer version",
         [](const std::string& path) {
             MakeHistory(path);
             // Sets user_version one above the version this build writes.
             RawDatabase(path).Run("PRAGMA user_version = " +
                                   std::to_string(HistoryStore::SchemaVersion + 1));
         },
         {"newer dravik", "schema version " + std::to_string(HistoryStore::SchemaVersion + 1),
          "run that version, or move the file aside"}},
        {"another program's database",
         [](const std::string& path) {
             // No file exists at this path yet, so the database holds only this unrelated table.
             RawDatabase(path).Run(
                 "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')");
         },
         {"another program's database", "move it aside"}},
        {"a history with its table gone",
         [](const std::string& path) {
             MakeHistory(path);
             RawDatabase(path).Run("DROP TABLE lines");
         },
         {"is damaged or is not a dravik history", "move it aside"}},
        {"a read-only history",
         [](const std::string& path) {
             MakeHistory(path);
             // Root can write despite 0444, so this case expects the store to refuse the file
             // because of its mode bits alone.
             chmod(path.c_str(), 0444);
         },
         {"is read-only", "make it writable (chmod u+w"}},
        {"a history in a read-only folder",
         [](const std::string& path) {
             MakeHistory(path);
             // The file stays writable and only its folder loses write permission, so the error
             // names the folder.
             chmod(FolderOfFile(path).c_str(), 0555);
         },
         {"folder", "is read-only", "make it writable (chmod u+w"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh temporary folder, so files left by one case cannot affect the
        // next.
        TempDir scratch{"history"};
        const std::string folder = scratch.File("profile");
        // The file gets a folder of its own, so NamesIn sees only what lies beside it.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/history.sqlite3";
        c.make(path);
        const FileState before = FileState::Of(path);
        const std::vector<std::string> namesBefore = NamesIn(folder);
        // Without a file, a case whose make step failed would pass without testing anything.
        ASSERT_TRUE(before.exists);

        HistoryStore store;
        EXPECT_FALSE(store.Open(path));
        EXPECT_FALSE(store.IsOpen());
        const std::string& error = store.Error();
        // The full path of the file or folder must appear inside single quotes.
        EXPECT_NE(error.find("'" + (c.namesFolder ? folder : path) + "'"), std::string::npos)
            << error;
        for (const std::string& part : c.saying) {
            EXPECT_NE(error.find(part), std::string::npos)
                << "missing \"" << part << "\" in " << error;
        }
        // A final period, no ". " inside and no newline together require a one-sentence, one-line
        // message.
        EXPECT_EQ(error.back(), '.') << error;
        EXPECT_EQ(error.find(". "), std::string::npos) << "one sentence: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        // After a failed Open the store still refuses writes, and Append returns 0 for the id.
        EXPECT_EQ(store.Append(MakeLine("alice", "x")), 0);

        EXPECT_TRUE(FileState::Of(path) == before) << "the file was changed";
        // The folder listing must be unchanged, so any file created beside the database, such as a
        // journal, fails the case.
        EXPECT_EQ(NamesIn(folder), namesBefore);
    }
}

// Where no file is, none is made when the folder for it is read-only or cannot be made.
TEST(HistoryOpenTest, MakesNothingWhereItMayNotWrite) {
    TempDir scratch{"history"};
    const std::string locked = scratch.File("locked");
    // 0555 lets the folder be listed but not written.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    struct Case {
        std::string path;
        std::string named;  // the folder Error() names
    };
    // Whether the file would sit directly in the locked folder or under one or two missing
    // folders, the error names the locked folder, the deepest one that exists.
    const Case cases[] = {{locked + "/history.sqlite3", locked},
                          {locked + "/dravik/history.sqlite3", locked},
                          {locked + "/a/b/history.sqlite3", locked}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HistoryStore store;
        EXPECT_FALSE(store.Open(c.path));
        EXPECT_NE(store.Error().find("'" + c.named + "' is read-only"), std::string::npos)
            << store.Error();
        // Not even the missing folders in between may be created.
        EXPECT_TRUE(NamesIn(locked).empty());
    }
    HistoryStore store;
    // An empty path gets an error that points at HOME.
    EXPECT_FALSE(store.Open(""));
    EXPECT_NE(store.Error().find("set HOME"), std::string::npos) << store.Error();
    // The scratch folder exists as a folder, so opening it as the history fails.
    EXPECT_FALSE(store.Open(scratch.Path()));
    EXPECT_NE(store.Error().find("is a folder"), std::string::npos) << store.Error();
}

// A store opened again on another file leaves the first one and uses the second.
TEST(HistoryOpenTest, OpeningAgainSwitchesFiles) {
    TempDir scratch{"history"};
    HistoryStore store;
    ASSERT_TRUE(store.Open(scratch.File("one.sqlite3"))) << store.Error();
    ASSERT_GT(store.Append(MakeLine("alice", "in one")), 0);
    ASSERT_TRUE(store.Open(scratch.File("two.sqlite3"))) << store.Error();
    // The second file starts empty, so none of the first file's lines are read from it.
    EXPECT_TRUE(store.Last("alice", 10).empty());
    // Opening the first file again finds its one line, so switching files lost nothing.
    ASSERT_TRUE(store.Open(scratch.File("one.sqlite3"))) << store.Error();
    EXPECT_EQ(store.Last("alice", 10).size(), 1u);
}

// XDG_DATA_HOME counts only when it is an absolute path; otherwise ~/.local/share.
TEST(HistoryOpenTest, DefaultPathFollowsXdgDataHome) {
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // A trailing slash is dropped. Empty, relative and "./" values fall back to HOME. "/" gives a
    // path at the root without a double slash. An unset HOME does not matter when XDG_DATA_HOME is
    // absolute.
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/dravik/history.sqlite3"},
        {"/data/me/", "/home/me", "/data/me/dravik/history.sqlite3"},
        {std::nullopt, "/home/me", "/home/me/.local/share/dravik/history.sqlite3"},
        {"", "/home/me", "/home/me/.local/share/dravik/history.sqlite3"},
        {"data/me", "/home/me", "/home/me/.local/share/dravik/history.sqlite3"},
        {"./data", "/home/me", "/home/me/.local/share/dravik/history.sqlite3"},
        {"/", "/home/me", "/dravik/history.sqlite3"},
        {"/data/me", std::nullopt, "/data/me/dravik/history.sqlite3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME " + c.dataHome.value_or("(unset)") + ", HOME " +
                     c.home.value_or("(unset)"));
        // Both variables are set for each case, nullopt meaning unset, before DefaultPath reads
        // them.
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(HistoryStore::DefaultPath(), c.expected);
    }
    // Without HOME, the password database's home folder.
    ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
    // With both unset, the home folder differs from machine to machine, so only the suffix and the
    // leading slash are checked.
    ScopedEnvironment home("HOME", std::nullopt);
    const std::string path = HistoryStore::DefaultPath();
    // rfind equals size minus the suffix length only when the path ends with the suffix. A shorter
    // path makes the unsigned subtraction wrap, so that check fails.
    EXPECT_EQ(path.rfind("/.local/share/dravik/history.sqlite3"),
              path.size() - std::string("/.local/share/dravik/history.sqlite3").size())
        << path;
    EXPECT_EQ(path.front(), '/') << path;
}

}  // namespace
