// The history at work: lines stored and read back, per peer, states, clearing, reopening and
// a process killed right after storing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "historystore.h"
#include "rawdatabase.h"
#include "rollbackjournal.h"
#include "samplelines.h"
#include "tempdir.h"

namespace {

using vemba::HistoryLine;
using vemba::HistoryStore;

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    std::string path() const { return m_folder.File("history.sqlite3"); }

    // A new store on the same file, the old one destroyed first.
    void reopen() {
        close();
        m_store = std::make_unique<HistoryStore>();
        ASSERT_TRUE(m_store->Open(path())) << m_store->Error();
    }
    void close() { m_store.reset(); }

    // Stores line and returns it as the store should give it back, its id set.
    HistoryLine append(HistoryLine line) {
        line.id = m_store->Append(line);
        EXPECT_GT(line.id, 0) << m_store->Error();
        return line;
    }

    TempDir m_folder{"history"};
    std::unique_ptr<HistoryStore> m_store;
};

// Every field comes back as stored, bytes exactly (NULs, invalid UTF-8, a long text), in the
// order the lines were appended whatever their times say.
TEST_F(HistoryStoreTest, LinesComeBackExactlyInAppendOrder) {
    const std::string withNul("one\0two", 7);
    const std::vector<HistoryLine> given = {
        MakeLine("alice", "hello", false, 1700000100, 0x0a630002, HistoryLine::Shown),
        MakeLine("alice", "earlier clock", true, 1600000000, 0x0a630002, HistoryLine::Delivered),
        MakeLine("alice", "", true, -5, 0xffffffff, HistoryLine::NotDelivered),
        MakeLine("alice", withNul, false, std::numeric_limits<int64_t>::max()),
        MakeLine("alice", "\xff\xfe broken \xc3", false, 0, 0),
        MakeLine("alice", "z\xc3\xa4hlt \xf0\x9f\x98\x80 \xe2\x80\x8f", true),
        MakeLine("alice", std::string(100000, 'x') + "end", true),
    };
    std::vector<HistoryLine> expected;
    for (const HistoryLine& line : given) expected.push_back(append(line));
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_GT(expected[i].id, expected[i - 1].id);
    }
    EXPECT_EQ(DescribeAll(m_store->Last("alice", 100)), DescribeAll(expected));
}

// Last(peer, count) is the newest count lines of exactly that peer (names compare byte for
// byte), oldest first.
TEST_F(HistoryStoreTest, LastTakesTheNewestLinesOfThatPeerOnly) {
    const std::vector<std::string> peers = {
        "alice", "Alice", "alice ", std::string("alice\0", 6), "al\xffice", ""};
    std::vector<std::vector<HistoryLine>> stored(peers.size());
    for (int round = 0; round < 5; ++round) {
        for (size_t p = 0; p < peers.size(); ++p) {
            stored[p].push_back(append(MakeLine(peers[p], "line " + std::to_string(round))));
        }
    }
    struct Case {
        size_t count;
        size_t expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 5}, {SIZE_MAX, 5}};
    for (size_t p = 0; p < peers.size(); ++p) {
        for (const Case& c : cases) {
            SCOPED_TRACE("peer " + Describe(MakeLine(peers[p], "")) + ", count " +
                         std::to_string(c.count));
            const std::vector<HistoryLine> want(stored[p].end() - c.expected, stored[p].end());
            EXPECT_EQ(DescribeAll(m_store->Last(peers[p], c.count)), DescribeAll(want));
        }
    }
    EXPECT_TRUE(m_store->Last("nobody", 10).empty());
    EXPECT_TRUE(m_store->Last("alic", 10).empty());
}

TEST_F(HistoryStoreTest, SetStateChangesThatLineOnly) {
    std::vector<HistoryLine> lines = {append(MakeLine("bob", "a", true)),
                                      append(MakeLine("bob", "b", true)),
                                      append(MakeLine("carol", "c", true))};
    for (int state : {HistoryLine::Delivered, HistoryLine::NotDelivered, HistoryLine::Shown}) {
        EXPECT_TRUE(m_store->SetState(lines[1].id, state)) << m_store->Error();
        lines[1].state = state;
        EXPECT_EQ(DescribeAll(m_store->Last("bob", 10)), DescribeAll({lines[0], lines[1]}));
    }
    EXPECT_EQ(DescribeAll(m_store->Last("carol", 10)), DescribeAll({lines[2]}));

    for (int unknown : {-1, 3, 1000}) {
        EXPECT_FALSE(m_store->SetState(lines[0].id, unknown));
        EXPECT_NE(m_store->Error().find("unknown state " + std::to_string(unknown)),
                  std::string::npos)
            << m_store->Error();
        HistoryLine badLine = MakeLine("bob", "bad", false);
        badLine.state = unknown;
        EXPECT_EQ(m_store->Append(badLine), 0);
    }
    EXPECT_EQ(DescribeAll(m_store->Last("bob", 10)), DescribeAll({lines[0], lines[1]}));
    // A receipt for a line that was cleared meanwhile is no failure.
    EXPECT_TRUE(m_store->SetState(lines[2].id + 100, HistoryLine::Delivered)) << m_store->Error();
}

// Clearing a peer leaves the others alone, and the ids of cleared lines are never given
// again: a late receipt for one must not mark a newer line.
TEST_F(HistoryStoreTest, ClearRemovesThatPeerOnlyAndIdsAreNotReused) {
    const HistoryLine keptBefore = append(MakeLine("bob", "stays"));
    append(MakeLine("alice", "goes 1"));
    const HistoryLine newest = append(MakeLine("alice", "goes 2"));
    EXPECT_TRUE(m_store->Clear("alice")) << m_store->Error();
    EXPECT_TRUE(m_store->Last("alice", 10).empty());
    EXPECT_EQ(DescribeAll(m_store->Last("bob", 10)), DescribeAll({keptBefore}));
    EXPECT_TRUE(m_store->Clear("nobody")) << m_store->Error();

    const HistoryLine after = append(MakeLine("bob", "new"));
    EXPECT_GT(after.id, newest.id);
    EXPECT_TRUE(m_store->SetState(newest.id, HistoryLine::Delivered));
    EXPECT_EQ(DescribeAll(m_store->Last("bob", 10)), DescribeAll({keptBefore, after}));

    // Also across a reopening, when the newest lines were cleared last.
    const HistoryLine last = append(MakeLine("carol", "to clear"));
    EXPECT_TRUE(m_store->Clear("carol"));
    reopen();
    EXPECT_GT(append(MakeLine("bob", "after reopening")).id, last.id);
}

TEST_F(HistoryStoreTest, LinesSurviveReopening) {
    std::vector<HistoryLine> lines;
    for (int i = 0; i < 20; ++i) {
        lines.push_back(append(MakeLine(i % 2 ? "alice" : "bob", "line " + std::to_string(i),
                                        i % 3 == 0, 1700000000 + i, 0x0a630000u + i, i % 3)));
    }
    reopen();
    std::vector<HistoryLine> bob;
    for (const HistoryLine& line : lines) {
        if (line.peer == "bob") bob.push_back(line);
    }
    EXPECT_EQ(DescribeAll(m_store->Last("bob", 100)), DescribeAll(bob));
    EXPECT_GT(append(MakeLine("bob", "more")).id, lines.back().id);
}

// Append returns only once the line is committed: a process killed (SIGKILL, no chance to
// close anything) right after it has lost nothing.
TEST_F(HistoryStoreTest, AppendedLinesSurviveTheProcessBeingKilled) {
    const HistoryLine before = append(MakeLine("alice", "before"));
    close();

    const std::vector<std::string> texts = {"first", "second", "the last before the kill"};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HistoryStore store;
        if (!store.Open(path())) _exit(2);
        for (const std::string& text : texts) {
            if (store.Append(MakeLine("alice", text, true)) == 0) _exit(3);
        }
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    reopen();
    const std::vector<HistoryLine> found = m_store->Last("alice", 10);
    ASSERT_EQ(found.size(), texts.size() + 1);
    EXPECT_EQ(found[0].text, before.text);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(found[i + 1].text, texts[i]);
        EXPECT_TRUE(found[i + 1].outgoing);
    }
}

// A COMMIT that fails (another program reads the file, which a rollback journal must wait
// for) is rolled back: its lines are not stored, the error says what to do, and the lines
// after it are committed, not left in a transaction that nobody ends.
TEST(HistoryCommitTest, AFailedCommitIsRolledBack) {
    TempDir folder{"history-commit"};
    const std::string path = folder.File("history.sqlite3");
    RollbackJournal noLog;
    HistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    ASSERT_GT(store.Append(MakeLine("alice", "before")), 0) << store.Error();
    store.SetBusyTimeout(10);

    RawDatabase reader(path);
    ASSERT_EQ(reader.Value("PRAGMA journal_mode"), "delete");
    reader.Run("BEGIN; SELECT count(*) FROM lines;");
    ASSERT_TRUE(store.BeginBatch()) << store.Error();
    ASSERT_GT(store.Append(MakeLine("alice", "not committed")), 0) << store.Error();
    EXPECT_FALSE(store.EndBatch());
    EXPECT_NE(store.Error().find("close the other program"), std::string::npos) << store.Error();
    reader.Run("COMMIT");

    EXPECT_GT(store.Append(MakeLine("alice", "after")), 0) << store.Error();
    ASSERT_TRUE(store.BeginBatch()) << store.Error();
    EXPECT_GT(store.Append(MakeLine("alice", "in a batch")), 0) << store.Error();
    EXPECT_TRUE(store.EndBatch()) << store.Error();
    RawDatabase other(path);
    EXPECT_EQ(other.Value("SELECT group_concat(text, '|') FROM lines"), "before|after|in a batch");
}

// A store that is not open refuses everything and says so.
TEST(ClosedHistoryStoreTest, RefusesEverything) {
    HistoryStore store;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(store.Append(MakeLine("alice", "x")), 0);
        EXPECT_EQ(store.Error(), "The chat history is not open; open it first.");
        EXPECT_TRUE(store.Last("alice", 10).empty());
        EXPECT_FALSE(store.SetState(1, HistoryLine::Delivered));
        EXPECT_FALSE(store.Clear("alice"));
        // Then a failed opening leaves it just as closed.
        TempDir folder{"history"};
        EXPECT_FALSE(store.Open(folder.Path()));
    }
}

}  // namespace
