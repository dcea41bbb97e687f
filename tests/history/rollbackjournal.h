#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>

// While it lives, files SQLite opens (in this process) cannot have shared memory, so that no
// write-ahead log is possible and the history stays in rollback-journal mode, as it does on a
// file system that cannot hold the log. There a COMMIT needs every reader gone: a reader in
// another connection makes it fail with SQLITE_BUSY, which leaves the transaction open.
// Works by making a copy of the default VFS the default whose files declare the first version
// of the file methods (no xShmMap). Make it before any thread opens a database.
class RollbackJournal {
public:
    RollbackJournal() : m_real(sqlite3_vfs_find(nullptr)) {
        m_shim = *m_real;
        m_shim.zName = "dravik-test-no-shm";
        m_shim.pAppData = this;
        m_shim.xOpen = &open;
        sqlite3_vfs_register(&m_shim, 1);
    }
    ~RollbackJournal() {
        sqlite3_vfs_unregister(&m_shim);
        sqlite3_vfs_register(m_real, 1);
    }
    RollbackJournal(const RollbackJournal&) = delete;
    RollbackJournal& operator=(const RollbackJournal&) = delete;

private:
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
        auto* self = static_cast<RollbackJournal*>(vfs->pAppData);
        const int result = self->m_real->xOpen(self->m_real, name, file, flags, outFlags);
        if (result == SQLITE_OK && file->pMethods)
            file->pMethods = self->withoutShm(file->pMethods);
        return result;
    }

    // The database and its journal have methods of their own (the journal takes no locks).
    const sqlite3_io_methods* withoutShm(const sqlite3_io_methods* methods) {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto [copy, made] = m_copies.try_emplace(methods, *methods);
        if (made) copy->second.iVersion = 1;
        return &copy->second;
    }

    sqlite3_vfs* m_real;
    sqlite3_vfs m_shim;
    std::mutex m_lock;
    std::map<const sqlite3_io_methods*, sqlite3_io_methods> m_copies;  // guarded by m_lock
};
