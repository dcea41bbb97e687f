#include "historystore.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace vemba {

namespace {

// What each schema version adds to the one before: Migrations[v] takes a file from
// version v to v + 1. AUTOINCREMENT: a cleared line's id is never given to a new line, so a
// late delivery receipt for it cannot mark another line.
const char* const Migrations[] = {
    "CREATE TABLE lines ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " peer TEXT NOT NULL,"
    " address INTEGER NOT NULL,"
    " outgoing INTEGER NOT NULL,"
    " time INTEGER NOT NULL,"
    " text TEXT NOT NULL,"
    " state INTEGER NOT NULL);"
    "CREATE INDEX lines_by_peer ON lines (peer, id);",
};
constexpr int CurrentVersion = static_cast<int>(std::size(Migrations));

const char* const AppendSql =
    "INSERT INTO lines (peer, address, outgoing, time, text, state) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6)";
const char* const LastSql =
    "SELECT id, peer, address, outgoing, time, text, state FROM lines WHERE peer = ?1 "
    "ORDER BY id DESC LIMIT ?2";
const char* const SetStateSql = "UPDATE lines SET state = ?2 WHERE id = ?1";
const char* const ClearSql = "DELETE FROM lines WHERE peer = ?1";

// Another process with the file open (there should be none) is waited for this long.
const int BusyTimeoutMs = 5000;

const mode_t FolderMode = 0700;
const mode_t FileMode = 0600;

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder a file really lives in, links followed: where SQLite puts its journal.
std::string RealFolderOf(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return FolderOf(path);
    const std::string folder = FolderOf(real);
    free(real);
    return folder;
}

// Whether we must not write to path, an existing file or folder. One without any write
// permission bit counts as read-only even for root, who could write it anyway: that is how
// a user says "leave this alone".
bool IsReadOnly(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;  // what went wrong shows when it is used
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return access(path.c_str(), S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK) != 0;
}

std::string ReadOnlyFolderError(const std::string& folder) {
    return "The chat history's folder " + Quoted(folder) +
           " is read-only for you; make it writable (chmod u+w " + Quoted(folder) +
           "), as the history keeps its journal beside the file.";
}

// Makes folder and the folders above it that are missing, each mode 0700 (less the umask).
// Empty, or why it could not.
std::string MakeFolders(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return std::string();
    const std::string parent = FolderOf(folder);
    if (parent != folder) {
        const std::string error = MakeFolders(parent);
        if (!error.empty()) return error;
        if (IsReadOnly(parent)) return ReadOnlyFolderError(parent);
    }
    if (mkdir(folder.c_str(), FolderMode) != 0 && errno != EEXIST) {
        return "Cannot create the chat history's folder " + Quoted(folder) + " (" +
               strerror(errno) + "); create it yourself or make " + Quoted(parent) + " writable.";
    }
    return std::string();
}

// What a user can do about a failure with this SQLite result code.
const char* Advice(int result) {
    switch (result & 0xff) {
        case SQLITE_FULL:
            return "free some disk space";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "move the file aside, and dravik starts a new history";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "close the other program that has it open";
        case SQLITE_TOOBIG:
            return "send it in shorter pieces";
        case SQLITE_NOMEM:
            return "close other programs to free memory";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "make the file and its folder writable for you";
        default:
            return "check the disk, and that the file and its folder are writable for you";
    }
}

// The first problem of a quick_check report, without the heading that names the database.
std::string FirstProblem(const std::string& report) {
    size_t start = 0;
    if (report.compare(0, 3, "***") == 0) {
        const size_t newline = report.find('\n');
        start = newline == std::string::npos ? report.size() : newline + 1;
    }
    return report.substr(start, report.find('\n', start) - start);
}

// The home folder: $HOME, else the password database's entry.
std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home && home[0] != '\0') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return std::string();
    }
    return found->pw_dir;
}

}  // namespace

const int HistoryStore::SchemaVersion = CurrentVersion;

void HistoryStore::CloseDatabase::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

HistoryStore::HistoryStore() = default;

HistoryStore::~HistoryStore() {
    Close();
}

bool HistoryStore::Open(const std::string& path) {
    Close();
    m_error.clear();
    m_path = path;
    // Nothing is written to an existing file before CheckContent has found it to be a
    // history this build can use.
    if (!OpenFile(path) || !CheckContent() || !Configure() || !Migrate() || !PrepareStatements()) {
        Close();
        return false;
    }
    return true;
}

bool HistoryStore::IsOpen() const {
    return m_db != nullptr;
}

const std::string& HistoryStore::Error() const {
    return m_error;
}

// Opens the file read-write, after making it (empty, mode 0600) and its folders when
// missing: SQLite itself never creates it, so a file that vanished while we looked is not
// silently replaced by a new one with other permissions.
bool HistoryStore::OpenFile(const std::string& path) {
    if (path.empty()) {
        return Fail(
            "The chat history has no place, as neither XDG_DATA_HOME nor a home folder is "
            "known; set HOME to your home folder.");
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return Fail("The chat history " + Quoted(path) +
                        " is a folder, not a file; move it aside, and dravik starts a new "
                        "history.");
        }
        if (IsReadOnly(path)) {
            return Fail("The chat history " + Quoted(path) +
                        " is read-only for you; make it writable (chmod u+w " + Quoted(path) +
                        ") so that new lines can be kept.");
        }
        const std::string folder = RealFolderOf(path);
        if (IsReadOnly(folder)) return Fail(ReadOnlyFolderError(folder));
    } else if (errno == ENOENT) {
        const std::string folder = FolderOf(path);
        const std::string error = MakeFolders(folder);
        if (!error.empty()) return Fail(error);
        if (IsReadOnly(folder)) return Fail(ReadOnlyFolderError(folder));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
        if (fd < 0 && errno != EEXIST) {
            return Fail("Cannot create the chat history " + Quoted(path) + " (" + strerror(errno) +
                        "); make " + Quoted(folder) + " writable for you.");
        }
        if (fd >= 0) close(fd);
    } else {
        return Fail("Cannot examine the chat history " + Quoted(path) + " (" + strerror(errno) +
                    "); make its folder readable for you.");
    }

    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    m_db.reset(db);  // made even when opening failed, and closed all the same
    if (result != SQLITE_OK) return FailOn(result, "open");
    // SQLite falls back to reading only when the system refuses writing.
    if (sqlite3_db_readonly(db, "main") != 0) {
        return Fail("The chat history " + Quoted(path) +
                    " can only be read; make it and its folder writable for you.");
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    return true;
}

// Refuses, unchanged, a file that is not a history this build can use: not SQLite,
// damaged, written by a newer dravik, or another program's database.
bool HistoryStore::CheckContent() {
    const std::string damaged =
        "The chat history " + Quoted(m_path) + " is damaged or is not a dravik history (";
    const std::string moveAside = "); move it aside, and dravik starts a new one.";
    {
        SqlStatement version;
        int result = version.Prepare(m_db.get(), "PRAGMA user_version");
        SqlStatement::Use use(version);
        if (result == SQLITE_OK) result = use.Step();
        if (result != SQLITE_ROW) return Fail(damaged + sqlite3_errmsg(m_db.get()) + moveAside);
        m_fileVersion = static_cast<int>(use.Int(0));
    }
    if (m_fileVersion > SchemaVersion) {
        return Fail("The chat history " + Quoted(m_path) +
                    " was written by a newer dravik (schema version " +
                    std::to_string(m_fileVersion) + ", this one knows up to " +
                    std::to_string(SchemaVersion) +
                    "); run that version, or move the file aside to start a new history.");
    }
    if (m_fileVersion < 0) return Fail(damaged + "unknown schema version" + moveAside);
    {
        SqlStatement check;
        int result = check.Prepare(m_db.get(), "PRAGMA quick_check");
        SqlStatement::Use use(check);
        if (result == SQLITE_OK) result = use.Step();
        if (result != SQLITE_ROW) return Fail(damaged + sqlite3_errmsg(m_db.get()) + moveAside);
        const std::string verdict = use.Text(0);
        if (verdict != "ok") return Fail(damaged + FirstProblem(verdict) + moveAside);
    }
    if (m_fileVersion == 0) {
        SqlStatement tables;
        int result = tables.Prepare(m_db.get(), "SELECT count(*) FROM sqlite_schema");
        SqlStatement::Use use(tables);
        if (result == SQLITE_OK) result = use.Step();
        if (result != SQLITE_ROW) return Fail(damaged + sqlite3_errmsg(m_db.get()) + moveAside);
        if (use.Int(0) != 0) {
            return Fail("The file " + Quoted(m_path) +
                        " is another program's database, not a dravik chat history; move it "
                        "aside, and dravik starts a new history.");
        }
    }
    // Our own tables, as the statements need them.
    if (m_fileVersion == SchemaVersion && !PrepareStatements()) {
        m_error = damaged + sqlite3_errmsg(m_db.get()) + moveAside;
        return false;
    }
    return true;
}

// Write-ahead log with NORMAL syncing: a commit survives the program being killed or
// crashing (the log is in the system's hands), only a power cut may take the last ones. A
// sync per commit (FULL) costs about 25 times as much per line. When a file system cannot
// hold the log, the file stays in its journal mode, which is as durable.
bool HistoryStore::Configure() {
    int result = sqlite3_exec(m_db.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return FailOn(result, "open");
    result = sqlite3_exec(m_db.get(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return FailOn(result, "open");
    return true;
}

// Brings the file to SchemaVersion in one transaction: a crash leaves the old version whole.
bool HistoryStore::Migrate() {
    if (m_fileVersion == SchemaVersion) return true;
    std::string script = "BEGIN IMMEDIATE;";
    for (int version = m_fileVersion; version < SchemaVersion; ++version) {
        script += Migrations[version];
    }
    script += "PRAGMA user_version = " + std::to_string(SchemaVersion) + "; COMMIT;";
    const int result = sqlite3_exec(m_db.get(), script.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        FailOn(result, "set up");
        if (sqlite3_get_autocommit(m_db.get()) == 0) {
            sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return false;
    }
    return true;
}

bool HistoryStore::PrepareStatements() {
    const std::pair<SqlStatement*, const char*> statements[] = {{&m_append, AppendSql},
                                                                {&m_last, LastSql},
                                                                {&m_setState, SetStateSql},
                                                                {&m_clear, ClearSql}};
    for (const auto& [statement, sql] : statements) {
        if (statement->IsPrepared()) continue;
        const int result = statement->Prepare(m_db.get(), sql);
        if (result != SQLITE_OK) return FailOn(result, "read");
    }
    return true;
}

void HistoryStore::Close() {
    m_append.Finalize();
    m_last.Finalize();
    m_setState.Finalize();
    m_clear.Finalize();
    m_db.reset();
}

bool HistoryStore::Fail(std::string error) {
    m_error = std::move(error);
    return false;
}

bool HistoryStore::FailOn(int result, const std::string& doing) {
    const char* reason = m_db ? sqlite3_errmsg(m_db.get()) : sqlite3_errstr(result);
    return Fail("Cannot " + doing + " the chat history " + Quoted(m_path) + " (" + reason + "); " +
                Advice(result) + ".");
}

bool HistoryStore::Ready() {
    if (m_db) return true;
    return Fail("The chat history is not open; open it first.");
}

int64_t HistoryStore::Append(const HistoryLine& line) {
    if (!Ready()) return 0;
    if (!HistoryLine::IsKnownState(line.state)) {
        Fail("A line with the unknown state " + std::to_string(line.state) +
             " was not stored in the chat history; give it one of HistoryLine::State.");
        return 0;
    }
    SqlStatement::Use use(m_append);
    use.Bind(1, line.peer);
    use.Bind(2, static_cast<int64_t>(line.address));
    use.Bind(3, static_cast<int64_t>(line.outgoing ? 1 : 0));
    use.Bind(4, line.time);
    use.Bind(5, line.text);
    use.Bind(6, static_cast<int64_t>(line.state));
    const int result = use.Step();
    if (result != SQLITE_DONE) {
        FailOn(result, "store a line in");
        return 0;
    }
    return sqlite3_last_insert_rowid(m_db.get());
}

std::vector<HistoryLine> HistoryStore::Last(const std::string& peer, size_t count) {
    std::vector<HistoryLine> lines;
    if (!Ready() || count == 0) return lines;
    const auto limit = static_cast<int64_t>(
        std::min<uint64_t>(count, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
    SqlStatement::Use use(m_last);
    use.Bind(1, peer);
    use.Bind(2, limit);
    int result;
    while ((result = use.Step()) == SQLITE_ROW) {
        HistoryLine line;
        line.id = use.Int(0);
        line.peer = use.Text(1);
        line.address = static_cast<uint32_t>(use.Int(2));
        line.outgoing = use.Int(3) != 0;
        line.time = use.Int(4);
        line.text = use.Text(5);
        line.state = static_cast<int>(use.Int(6));
        lines.push_back(std::move(line));
    }
    if (result != SQLITE_DONE) {
        FailOn(result, "read");
        return {};
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

bool HistoryStore::SetState(int64_t id, int state) {
    if (!Ready()) return false;
    if (!HistoryLine::IsKnownState(state)) {
        return Fail("The unknown state " + std::to_string(state) + " was not stored for line " +
                    std::to_string(id) +
                    " of the chat history; give it one of HistoryLine::State.");
    }
    SqlStatement::Use use(m_setState);
    use.Bind(1, id);
    use.Bind(2, static_cast<int64_t>(state));
    const int result = use.Step();
    return result == SQLITE_DONE || FailOn(result, "update a line in");
}

bool HistoryStore::Clear(const std::string& peer) {
    if (!Ready()) return false;
    SqlStatement::Use use(m_clear);
    use.Bind(1, peer);
    const int result = use.Step();
    return result == SQLITE_DONE || FailOn(result, "clear lines from");
}

// IMMEDIATE: the write lock is taken (or waited for) here, not by the first line, so that a
// batch never fails half-way for want of it.
bool HistoryStore::BeginBatch() {
    if (!Ready()) return false;
    if (m_inBatch) return true;
    const int result = sqlite3_exec(m_db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) return FailOn(result, "begin a batch in");
    m_inBatch = true;
    return true;
}

bool HistoryStore::EndBatch() {
    if (!m_inBatch) return true;
    m_inBatch = false;
    const int result = sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return true;
    // A COMMIT that fails (disk full, the file locked) may leave the transaction open: every
    // later line would join it and never be committed.
    FailOn(result, "commit a batch to");
    rollBack();
    return false;
}

void HistoryStore::CancelBatch() {
    if (!m_inBatch) return;
    m_inBatch = false;
    rollBack();
}

void HistoryStore::SetBusyTimeout(int milliseconds) {
    if (m_db) sqlite3_busy_timeout(m_db.get(), milliseconds);
}

// Ends a transaction that is still open, keeping Error() as it is: the failure that led here
// is what the user needs to hear about. A transaction that cannot even be rolled back goes with
// the connection, which SQLite rolls back as it closes; Open makes a new one.
void HistoryStore::rollBack() {
    if (!m_db || sqlite3_get_autocommit(m_db.get()) != 0) return;
    sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_get_autocommit(m_db.get()) == 0) Close();
}

std::string HistoryStore::DefaultPath() {
    const char* dataHome = getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return std::string();
        base = home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    return base + "/dravik/history.sqlite3";
}

}  // namespace vemba
