/*
 * Wraps one sqlite3_stmt: Prepare replaces whatever was prepared, and each Use binds parameters,
 * steps and reads columns, then resets the statement and clears its bindings when destroyed, so
 * that the same prepared statement runs again from the start.
 */
#include "sqlstatement.h"

#include <sqlite3.h>

namespace vemba {

SqlStatement::~SqlStatement() {
    Finalize();
}

int SqlStatement::Prepare(sqlite3* db, const char* sql) {
    Finalize();
    // A length of -1 reads sql up to its NUL; SQLITE_PREPARE_PERSISTENT tells SQLite the statement
    // is kept and reused.
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
}

void SqlStatement::Finalize() {
    // sqlite3_finalize on a null statement does nothing.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

SqlStatement::Use::~Use() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqlStatement::Use::Bind(int index, int64_t value) {
    const int result = sqlite3_bind_int64(m_stmt, index, value);
    // Only the first failing bind's code is kept.
    if (m_bindResult == SQLITE_OK) m_bindResult = result;
}

void SqlStatement::Use::Bind(int index, const std::string& text) {
    const int result =
        sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (m_bindResult == SQLITE_OK) m_bindResult = result;
}

int SqlStatement::Use::Step() {
    if (!m_stmt) return SQLITE_MISUSE;
    // A failed bind is returned in place of stepping the statement.
    return m_bindResult != SQLITE_OK ? m_bindResult : sqlite3_step(m_stmt);
}

int64_t SqlStatement::Use::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string SqlStatement::Use::Text(int column) const {
    // The text first, then its length: asking in that order converts nothing.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

}  // namespace vemba
