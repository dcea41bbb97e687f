#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vemba {

// One prepared statement of an open database, finalized when destroyed (before the database
// is closed: declare it after the database's owner). Prepared once and used many times.
class SqlStatement {
public:
    SqlStatement() = default;
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Prepares sql on db in place of what was prepared before; an SQLite result code.
    int Prepare(sqlite3* db, const char* sql);
    void Finalize();
    bool IsPrepared() const { return m_stmt != nullptr; }

    // One execution of the statement: parameters bound, then stepped. Its end resets the
    // statement and clears the bindings, so that no statement left half-read holds a read
    // transaction open (which would keep the write-ahead log from being checkpointed).
    class Use {
    public:
        explicit Use(SqlStatement& statement) : m_stmt(statement.m_stmt) {}
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // Parameters count from 1. A failed bind is reported by the next Step, as is a statement
        // that was never prepared.
        void Bind(int index, int64_t value);
        // The exact bytes, NULs and invalid UTF-8 included; copied.
        void Bind(int index, const std::string& text);
        // SQLITE_ROW, SQLITE_DONE or an error code.
        int Step();

        // Columns of the current row, counting from 0.
        int64_t Int(int column) const;
        std::string Text(int column) const;

    private:
        sqlite3_stmt* m_stmt;
        int m_bindResult = 0;  // the first failed bind's code, 0 (SQLITE_OK) while none failed
    };

private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace vemba
