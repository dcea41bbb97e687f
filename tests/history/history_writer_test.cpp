// The history on a thread of its own: whoever records never waits for the disk, whatever the
// disk does (locked by another program, full), and nothing handed in is lost while the
// program runs: what cannot be stored waits in memory, is tried again and stored once it can,
// the failure and the recovery told once each. Reads see every write handed in before them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "historystore.h"
#include "historywriter.h"
#include "privatemounts.h"
#include "rawdatabase.h"
#include "rollbackjournal.h"
#include "samplelines.h"
#include "smallfilesystem.h"
#include "tempdir.h"
#include "waituntil.h"

namespace {

using namespace std::chrono_literals;
using vemba::HistoryLine;
using vemba::HistoryStore;
using vemba::HistoryWriter;
using Clock = std::chrono::steady_clock;

// Parts of what the writer tells.
const char* const Failure = "cannot be saved for now";
const char* const Recovery = "saved again";

// What the writer tells, kept for the test; it comes on the history's thread.
class Told {
public:
    HistoryWriter::Reports Reports() {
        return {[this](const std::string& error) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_openError = error;
                },
                [this](const std::string& text) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_said.push_back(text);
                }};
    }
    std::optional<std::string> OpenError() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_openError;
    }
    size_t Count(const std::string& part) const {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t count = 0;
        for (const std::string& text : m_said) count += text.find(part) != std::string::npos;
        return count;
    }
    std::string All() const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::string all;
        for (const std::string& text : m_said) all += text + "\n";
        return all;
    }

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_openError;
    std::vector<std::string> m_said;
};

// A line as a chat window shows it: who, which way, what, its mark; not its row id.
std::vector<std::string> Shown(const std::vector<HistoryLine>& lines) {
    std::vector<std::string> shown;
    for (const HistoryLine& line : lines) {
        shown.push_back(line.peer + (line.outgoing ? " > " : " < ") + line.text + " [" +
                        std::to_string(line.state) + "]");
    }
    return shown;
}

// The writer's answer to a read, waited for.
std::vector<HistoryLine> RecentOf(HistoryWriter& writer, const std::string& peer,
                                  size_t count = 100) {
    auto answer = std::make_shared<std::promise<std::vector<HistoryLine>>>();
    std::future<std::vector<HistoryLine>> answered = answer->get_future();
    writer.Recent(peer, count, [answer](std::vector<HistoryLine> lines) {
        answer->set_value(std::move(lines));
    });
    if (answered.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the read of " << peer << "'s lines was not answered";
        return {};
    }
    return answered.get();
}

// The texts stored for peer, in order, as another connection reads them.
std::string StoredTexts(RawDatabase& database, const std::string& peer) {
    return database.Value(
        "SELECT group_concat(text, '|') FROM (SELECT text FROM lines WHERE peer = '" + peer +
        "' ORDER BY id)");
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : "|") + text;
    return joined;
}

class HistoryWriterTest : public testing::Test {
protected:
    std::string path() const { return m_folder.File("history.sqlite3"); }

    // A writer on file (path() unless given), its store open.
    void start(HistoryWriter::Options options = HistoryWriter::Options(),
               const std::string& file = std::string()) {
        m_writer = std::make_unique<HistoryWriter>(file.empty() ? path() : file, m_told.Reports(),
                                                   options);
        ASSERT_TRUE(
            WaitUntil("the store to be opened", [&] { return m_told.OpenError().has_value(); }));
        ASSERT_EQ(*m_told.OpenError(), "");
    }

    int64_t record(const std::string& peer, const std::string& text, bool outgoing = false) {
        return m_writer->Record(MakeLine(peer, text, outgoing));
    }

    TempDir m_folder{"historywriter"};
    Told m_told;
    std::unique_ptr<HistoryWriter> m_writer;
};

// Another program holds the file while 20 lines come: one that writes (a second connection
// holding the write lock), or one that reads while the file has a rollback journal (the
// COMMIT fails and must be rolled back). Every Record returns at once, the lines are there
// for a chat window that opens meanwhile, the failure is told once, and all 20 are stored
// once the other program lets go.
TEST_F(HistoryWriterTest, AFileHeldByAnotherProgramHoldsNobodyUpAndLosesNothing) {
    struct Case {
        const char* what;
        bool rollbackJournal;
        const char* hold;
    };
    const Case cases[] = {
        {"a writer", false, "BEGIN EXCLUSIVE"},
        {"a reader of a rollback journal", true, "BEGIN; SELECT count(*) FROM lines;"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder{"historywriter-held"};
        const std::string file = folder.File("history.sqlite3");
        std::optional<RollbackJournal> noLog;
        if (c.rollbackJournal) noLog.emplace();
        Told told;
        HistoryWriter writer(file, told.Reports());
        ASSERT_TRUE(
            WaitUntil("the store to be opened", [&] { return told.OpenError().has_value(); }));
        RawDatabase other(file);
        other.Run(c.hold);

        std::vector<std::string> texts;
        Clock::duration longest{};
        for (int i = 0; i < 20; ++i) {
            texts.push_back("line " + std::to_string(i));
            const Clock::time_point before = Clock::now();
            EXPECT_NE(writer.Record(MakeLine("alice", texts.back())), 0);
            longest = std::max(longest, Clock::now() - before);
            if (i == 0) {
                ASSERT_TRUE(
                    WaitUntil("the failure to be told", [&] { return told.Count(Failure); }));
            }
        }
        std::printf("longest Record while %s held the file: %.3f ms\n", c.what,
                    std::chrono::duration<double, std::milli>(longest).count());
        EXPECT_LT(longest, 150ms) << "Record waited for the disk";
        std::vector<std::string> read;
        for (const HistoryLine& line : RecentOf(writer, "alice")) read.push_back(line.text);
        EXPECT_EQ(read, texts);
        EXPECT_EQ(StoredTexts(other, "alice"), "") << "stored before the other program let go";

        other.Run("COMMIT");
        ASSERT_TRUE(WaitUntil("all 20 lines to be stored",
                              [&] { return StoredTexts(other, "alice") == Joined(texts); }));
        ASSERT_TRUE(WaitUntil("the recovery to be told", [&] { return told.Count(Recovery); }));
        EXPECT_EQ(told.Count(Failure), 1u) << told.All();
        EXPECT_EQ(told.Count(Recovery), 1u) << told.All();
        EXPECT_NE(told.All().find("close the other program"), std::string::npos) << told.All();
    }
}

// What a read answers does not depend on whether the writes before it are stored or still
// wait in memory: the same script gives the same answers with the file free, with every
// write a batch of its own (a receipt for a line of an earlier batch), and with the file
// locked. And once the lock is gone, the store holds what the reads said.
TEST_F(HistoryWriterTest, ReadsSeeEveryWriteHandedInBefore) {
    struct Mode {
        const char* what;
        size_t batchWrites;
        bool locked;
    };
    const Mode modes[] = {{"stored, one batch", 1000, false},
                          {"stored, a batch for each write", 1, false},
                          {"waiting in memory", 1000, true}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.what);
        TempDir folder{"historywriter-reads"};
        const std::string file = folder.File("history.sqlite3");
        HistoryWriter::Options options;
        options.batchWrites = mode.batchWrites;
        Told told;
        HistoryWriter writer(file, told.Reports(), options);
        ASSERT_TRUE(
            WaitUntil("the store to be opened", [&] { return told.OpenError().has_value(); }));
        auto record = [&](const std::string& peer, const std::string& text, bool outgoing = false) {
            return writer.Record(MakeLine(peer, text, outgoing));
        };
        // Stored before anything is locked.
        const int64_t earlier = record("alice", "earlier", true);
        record("bob", "bob's");
        RawDatabase other(file);
        ASSERT_TRUE(WaitUntil("the first lines to be stored",
                              [&] { return StoredTexts(other, "bob") == "bob's"; }));
        if (mode.locked) other.Run("BEGIN EXCLUSIVE");

        const int64_t sent = record("alice", "sent", true);
        const int64_t received = record("alice", "received");
        writer.SetState(earlier, HistoryLine::Delivered);
        writer.SetState(sent, HistoryLine::NotDelivered);
        writer.SetState(received, HistoryLine::Delivered);  // no mark on an incoming line
        EXPECT_EQ(Shown(RecentOf(writer, "alice")),
                  (std::vector<std::string>{"alice > earlier [1]", "alice > sent [2]",
                                            "alice < received [0]"}));
        EXPECT_EQ(Shown(RecentOf(writer, "alice", 2)),
                  (std::vector<std::string>{"alice > sent [2]", "alice < received [0]"}));

        writer.Clear("bob");
        record("bob", "after clearing", true);
        writer.SetState(earlier, HistoryLine::NotDelivered);
        const std::vector<std::string> bob = {"bob > after clearing [0]"};
        const std::vector<std::string> alice = {"alice > earlier [2]", "alice > sent [2]",
                                                "alice < received [0]"};
        EXPECT_EQ(Shown(RecentOf(writer, "bob")), bob);
        EXPECT_EQ(Shown(RecentOf(writer, "alice")), alice);
        EXPECT_TRUE(RecentOf(writer, "nobody").empty());

        if (mode.locked) other.Run("COMMIT");
        EXPECT_EQ(writer.Shutdown(HistoryWriter::DrainTime).lines, 0u);
        HistoryStore store;
        ASSERT_TRUE(store.Open(file)) << store.Error();
        EXPECT_EQ(Shown(store.Last("bob", 100)), bob);
        EXPECT_EQ(Shown(store.Last("alice", 100)), alice);
    }
}

// Stopping with lines still waiting stores them all, their marks with them.
TEST_F(HistoryWriterTest, ShutdownStoresWhatWaits) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        const int64_t id = record("alice", "line " + std::to_string(i), true);
        if (i % 3 == 0) m_writer->SetState(id, HistoryLine::Delivered);
        expected.push_back("alice > line " + std::to_string(i) + " [" +
                           std::to_string(i % 3 == 0 ? HistoryLine::Delivered : 0) + "]");
    }
    const HistoryWriter::Unsaved unsaved = m_writer->Shutdown(HistoryWriter::DrainTime);
    EXPECT_EQ(unsaved.lines, 0u) << unsaved.error;
    m_writer.reset();
    HistoryStore store;
    ASSERT_TRUE(store.Open(path())) << store.Error();
    EXPECT_EQ(Shown(store.Last("alice", 1000)), expected);
}

// A stop while the file stays locked gives up in bounded time and says what it left.
TEST_F(HistoryWriterTest, ShutdownGivesUpInTimeAndSaysWhatItLeft) {
    ASSERT_NO_FATAL_FAILURE(start());
    RawDatabase other(path());
    other.Run("BEGIN EXCLUSIVE");
    for (int i = 0; i < 5; ++i) record("alice", "line " + std::to_string(i));
    const Clock::time_point before = Clock::now();
    const HistoryWriter::Unsaved unsaved = m_writer->Shutdown(300ms);
    // The drain time, one batch's wait for the lock and some slack for a loaded machine.
    EXPECT_LT(Clock::now() - before, 3s);
    EXPECT_EQ(unsaved.lines, 5u);
    EXPECT_NE(unsaved.error.find("locked"), std::string::npos) << unsaved.error;
    other.Run("COMMIT");
}

// Memory stays bounded: beyond maxWaiting changes, lines are counted instead of kept, and
// the count is told once, with the recovery of a store that failed, or once a store that
// fell behind (here: eight lines handed in at once) has caught up.
TEST_F(HistoryWriterTest, WhatWaitsIsBounded) {
    struct Case {
        const char* what;
        bool locked;
        const char* told;
    };
    const Case cases[] = {{"held by another program", true, "saved again, but 3 lines"},
                          {"fallen behind", false, "3 chat lines came faster"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder{"historywriter-bounded"};
        const std::string file = folder.File("history.sqlite3");
        HistoryWriter::Options options;
        options.maxWaiting = 5;
        Told told;
        HistoryWriter writer(file, told.Reports(), options);
        ASSERT_TRUE(
            WaitUntil("the store to be opened", [&] { return told.OpenError().has_value(); }));
        RawDatabase other(file);
        if (c.locked) other.Run("BEGIN EXCLUSIVE");
        {
            HistoryWriter::Batch together(writer);
            for (int i = 0; i < 8; ++i) writer.Record(MakeLine("alice", std::to_string(i)));
        }
        if (c.locked) {
            ASSERT_TRUE(WaitUntil("the failure to be told", [&] { return told.Count(Failure); }));
            other.Run("COMMIT");
        }
        ASSERT_TRUE(WaitUntil("the lost lines to be told", [&] { return told.Count(c.told); }))
            << told.All();
        EXPECT_EQ(StoredTexts(other, "alice"), "0|1|2|3|4");
        EXPECT_EQ(told.Count("not kept"), 1u) << told.All();
    }
}

// A store that cannot be opened is told once; lines are then not kept, and reads are still
// answered (a chat window waiting for its history must not wait for ever).
TEST_F(HistoryWriterTest, AStoreThatCannotBeOpenedKeepsNothingButAnswers) {
    m_writer = std::make_unique<HistoryWriter>(m_folder.Path(), m_told.Reports());
    ASSERT_TRUE(
        WaitUntil("the opening to be told", [&] { return m_told.OpenError().has_value(); }));
    EXPECT_NE(m_told.OpenError()->find("is a folder"), std::string::npos) << *m_told.OpenError();
    record("alice", "not kept");
    EXPECT_TRUE(RecentOf(*m_writer, "alice").empty());
    EXPECT_EQ(m_writer->Shutdown(HistoryWriter::DrainTime).lines, 0u);
    EXPECT_EQ(m_told.All(), "");
}

class HistoryOnAFullDisk : public testing::Test {
protected:
    void SetUp() override {
        if (!PrivateMounts()) GTEST_SKIP() << "needs root, for a tmpfs in a mount namespace";
        ASSERT_TRUE(m_disk.Mounted());
    }

    std::string path() const { return m_disk.File("history.sqlite3"); }

    SmallFileSystem m_disk{1 << 20};
};

// The disk full while 10 lines come, and room again later: all 10 are stored, in order, with
// their marks; the failure is told once and the recovery once.
TEST_F(HistoryOnAFullDisk, LinesWaitForRoomAndAreStoredOnceThereIs) {
    Told told;
    HistoryWriter writer(path(), told.Reports());
    ASSERT_TRUE(WaitUntil("the store to be opened", [&] { return told.OpenError().has_value(); }));
    ASSERT_EQ(*told.OpenError(), "");
    ASSERT_TRUE(m_disk.Fill());

    std::vector<std::string> alice, bob;
    for (int i = 0; i < 10; ++i) {
        const std::string peer = i % 2 ? "bob" : "alice";
        const std::string text = std::to_string(i) + std::string(500, 'x');
        const int64_t id = writer.Record(MakeLine(peer, text, true));
        writer.SetState(id, HistoryLine::Delivered);
        (i % 2 ? bob : alice).push_back(peer + " > " + text + " [1]");
    }
    ASSERT_TRUE(WaitUntil("the failure to be told", [&] { return told.Count(Failure); }));
    EXPECT_NE(told.All().find("free some disk space"), std::string::npos) << told.All();
    EXPECT_EQ(Shown(RecentOf(writer, "alice")), alice);

    m_disk.Free();
    ASSERT_TRUE(WaitUntil("the recovery to be told", [&] { return told.Count(Recovery); }));
    EXPECT_EQ(told.Count(Failure), 1u) << told.All();
    EXPECT_EQ(told.Count(Recovery), 1u) << told.All();
    HistoryStore store;
    ASSERT_TRUE(store.Open(path())) << store.Error();
    EXPECT_EQ(Shown(store.Last("alice", 100)), alice);
    EXPECT_EQ(Shown(store.Last("bob", 100)), bob);
}

}  // namespace
