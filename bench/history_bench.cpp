// The chat history on SQLite: what a committed Append costs (synchronous=NORMAL: it survives
// the program being killed) beside the same insert synced to disk (FULL), a batch of 500
// lines committed together (as a batch of incoming lines is), and reading the last 200 lines of one
// peer, and opening (with its integrity check), in a history of 100,000 lines over 50 peers. Prints
// figures, asserts nothing. The files go to $TMPDIR (or /tmp): its file system decides what
// a sync costs, and is printed first.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "historystore.h"

namespace {

const int TotalLines = 100000;
const int Peers = 50;
const size_t LastCount = 200;

std::string g_folder;  // removed by main

std::string PeerName(int index) {
    return "peer-" + std::to_string(index);
}

// A line of chat of a typical length (30 to 120 bytes).
std::string LineText(int index) {
    return "line " + std::to_string(index) + " " + std::string(25 + index * 37 % 91, 'x');
}

vemba::HistoryLine SampleLine(int index) {
    vemba::HistoryLine line;
    line.peer = PeerName(index % Peers);
    line.address = 0x0a630000u + static_cast<uint32_t>(index % Peers);
    line.outgoing = index % 3 == 0;
    line.time = 1700000000 + index;
    line.text = LineText(index);
    return line;
}

void Check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// A plain connection to a history, as the store sets one up but for the sync level.
class RawHistory {
public:
    RawHistory(const std::string& path, const char* synchronous) {
        Check(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db, "open");
        Exec("PRAGMA journal_mode = WAL");
        Exec(std::string("PRAGMA synchronous = ") + synchronous);
        Check(sqlite3_prepare_v2(m_db,
                                 "INSERT INTO lines (peer, address, outgoing, time, text, state) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                 -1, &m_insert, nullptr),
              m_db, "prepare");
    }
    ~RawHistory() {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    RawHistory(const RawHistory&) = delete;
    RawHistory& operator=(const RawHistory&) = delete;

    void Exec(const std::string& sql) {
        Check(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), m_db, sql.c_str());
    }
    void Insert(const vemba::HistoryLine& line) {
        sqlite3_bind_text(m_insert, 1, line.peer.data(), static_cast<int>(line.peer.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(m_insert, 2, line.address);
        sqlite3_bind_int64(m_insert, 3, line.outgoing);
        sqlite3_bind_int64(m_insert, 4, line.time);
        sqlite3_bind_text(m_insert, 5, line.text.data(), static_cast<int>(line.text.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(m_insert, 6, line.state);
        Check(sqlite3_step(m_insert), m_db, "insert");
        sqlite3_reset(m_insert);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

std::string NewHistory(const std::string& name) {
    const std::string path = g_folder + "/" + name;
    vemba::HistoryStore store;
    if (!store.Open(path)) throw std::runtime_error(store.Error());
    return path;
}

// The history of 100,000 lines, made once (in one transaction, which Append never uses).
const std::string& FullHistory() {
    static const std::string path = [] {
        const std::string made = NewHistory("full.sqlite3");
        RawHistory raw(made, "OFF");
        raw.Exec("BEGIN");
        for (int i = 0; i < TotalLines; ++i) raw.Insert(SampleLine(i));
        raw.Exec("COMMIT");
        return made;
    }();
    return path;
}

void BM_AppendCommitted(benchmark::State& state) {
    vemba::HistoryStore store;
    if (!store.Open(NewHistory("append.sqlite3"))) throw std::runtime_error(store.Error());
    int index = 0;
    for (auto _ : state) {
        if (store.Append(SampleLine(index++)) == 0) throw std::runtime_error(store.Error());
    }
}
BENCHMARK(BM_AppendCommitted)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// For comparison only: what Append would cost if every commit were synced to disk (survives
// a power cut too).
void BM_InsertSynchronousFull(benchmark::State& state) {
    RawHistory raw(NewHistory("full-sync.sqlite3"), "FULL");
    int index = 0;
    for (auto _ : state) raw.Insert(SampleLine(index++));
}
BENCHMARK(BM_InsertSynchronousFull)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3);

// A batch of incoming lines, committed once: the figure is per line.
void BM_AppendBatchOf500(benchmark::State& state) {
    vemba::HistoryStore store;
    if (!store.Open(NewHistory("batch.sqlite3"))) throw std::runtime_error(store.Error());
    const int batch = 500;
    int index = 0;
    for (auto _ : state) {
        store.BeginBatch();
        for (int i = 0; i < batch; ++i) {
            if (store.Append(SampleLine(index++)) == 0) throw std::runtime_error(store.Error());
        }
        store.EndBatch();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AppendBatchOf500)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Last200Of100000(benchmark::State& state) {
    vemba::HistoryStore store;
    if (!store.Open(FullHistory())) throw std::runtime_error(store.Error());
    int peer = 0;
    size_t lines = 0;
    for (auto _ : state) {
        lines += store.Last(PeerName(peer++ % Peers), LastCount).size();
    }
    if (lines != LastCount * state.iterations()) throw std::runtime_error("short read");
}
BENCHMARK(BM_Last200Of100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a history of 100,000 lines: the integrity check reads the whole file.
void BM_Open100000(benchmark::State& state) {
    const std::string& path = FullHistory();
    for (auto _ : state) {
        vemba::HistoryStore store;
        if (!store.Open(path)) throw std::runtime_error(store.Error());
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        state.counters["file_MiB"] = static_cast<double>(st.st_size) / (1024 * 1024);
    }
}
BENCHMARK(BM_Open100000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string FileSystemOf(const std::string& path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return "unknown";
    switch (fs.f_type) {
        case 0x01021994:
            return "tmpfs (syncs cost nothing: not what a disk gives)";
        case 0xEF53:
            return "ext2/3/4";
        case 0x9123683E:
            return "btrfs";
        case 0x58465342:
            return "xfs";
        case 0x794c7630:
            return "overlayfs";
        default: {
            char hex[32];
            std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(fs.f_type));
            return hex;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = std::filesystem::temp_directory_path() / "dravik-history-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_folder = pattern;
    std::printf("history files in %s, file system %s, SQLite %s\n", g_folder.c_str(),
                FileSystemOf(g_folder).c_str(), sqlite3_libversion());
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_bench: %s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return status;
}
