#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "historyline.h"
#include "sqlstatement.h"

namespace vemba {

// The chat history: every line said to or by a peer, kept in an SQLite file. Lines are
// keyed by the peer's nickname and come back in the order they were appended. Not shared
// between threads: one thread uses a store (HistoryWriter's, in the program).
class HistoryStore {
public:
    HistoryStore();
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (creating the file and its folder, mode 0700, when missing) and migrates the
    // schema. False when it cannot: Error() says why and what to do, in one sentence, and
    // a file that exists but is not a usable history (corrupt, not SQLite, newer schema
    // version than we know, read-only where we must write) is left byte-for-byte untouched.
    // A file or folder without any write permission bit counts as read-only, even for root.
    bool Open(const std::string& path);
    bool IsOpen() const;
    const std::string& Error() const;

    // Stores one line, committed (durable against a crash/kill -9) before it returns; the
    // row id, or 0 on failure (Error() set). line.id is not read.
    int64_t Append(const HistoryLine& line);
    // The last `count` lines with this peer, oldest first; empty on failure (Error() set).
    std::vector<HistoryLine> Last(const std::string& peer, size_t count);
    // False for a state outside HistoryLine::State or when the file cannot be written; a
    // line that is no longer there (cleared) is no failure.
    bool SetState(int64_t id, int state);
    bool Clear(const std::string& peer);
    // What is written from BeginBatch to EndBatch is committed together by EndBatch, all or
    // nothing: a batch that cannot be committed is rolled back (Error() says why) and the
    // store is out of it, ready for the next. CancelBatch rolls back the open batch. Should
    // even the rollback fail, the store closes (IsOpen() false): Open it again.
    bool BeginBatch();
    bool EndBatch();
    void CancelBatch();

    // How long a write waits for another connection that holds the file's write lock before
    // it fails (SQLITE_BUSY); 5 s unless set. For an open store.
    void SetBusyTimeout(int milliseconds);

    // $XDG_DATA_HOME/dravik/history.sqlite3, XDG_DATA_HOME defaulting to ~/.local/share
    // (an unset, empty or relative XDG_DATA_HOME counts as unset, as the XDG base directory
    // rules say). Empty when neither it nor a home folder is known.
    static std::string DefaultPath();
    // The schema version this build writes (PRAGMA user_version).
    static const int SchemaVersion;

private:
    struct CloseDatabase {
        void operator()(sqlite3* db) const;
    };
    using Database = std::unique_ptr<sqlite3, CloseDatabase>;

    bool OpenFile(const std::string& path);
    bool CheckContent();
    bool Configure();
    bool Migrate();
    bool PrepareStatements();
    void Close();
    bool Fail(std::string error);
    bool FailOn(int result, const std::string& doing);
    bool Ready();
    void rollBack();

    std::string m_path;
    std::string m_error;
    int m_fileVersion = 0;  // the file's schema version as found, while opening
    bool m_inBatch = false;
    Database m_db;
    // After m_db: finalized before it is closed.
    SqlStatement m_append;
    SqlStatement m_last;
    SqlStatement m_setState;
    SqlStatement m_clear;
};

}  // namespace vemba
