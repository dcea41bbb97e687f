/*
 * Keeps the writes not yet committed and replays them two ways: CommitSome applies the oldest ones
 * to the store inside one batch, and Overlay applies all of them to the stored lines a reader
 * gets, showing the result in advance. The caller's ids are mapped to row ids for outgoing lines
 * only, first in the map of the batch being written and, once it commits, in m_rows. When
 * committed, a SetState whose id has no row changes nothing and does not fail the batch.
 */
#include "pendingwrites.h"

#include <algorithm>

#include "historystore.h"

namespace vemba {

namespace {

// std::visit with one lambda for each kind of write.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Under C++17 this deduction guide lets Overloaded{...} be built from lambdas without naming their
// types.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

size_t PendingWrites::Lines() const {
    return static_cast<size_t>(std::count_if(m_writes.begin(), m_writes.end(), [](const Write& w) {
        return std::holds_alternative<Append>(w);
    }));
}

bool PendingWrites::CommitSome(HistoryStore& store, size_t maxWrites,
                               std::chrono::steady_clock::duration maxTime) {
    // An empty queue succeeds without opening a batch.
    if (m_writes.empty()) return true;
    // The time limit counts from before BeginBatch, so the batch's own start is part of it.
    const auto deadline = std::chrono::steady_clock::now() + maxTime;
    if (!store.BeginBatch()) return false;
    // Row ids become known for good only with the commit: a rollback takes them back.
    Rows added;
    size_t done = 0;
    // done == 0 always lets the first write in, even when maxTime has already passed or maxWrites
    // is 0; with 2500 writes waiting and maxWrites 1000, three calls commit 1000, 1000 and 500 if
    // time allows.
    while (done < m_writes.size() &&
           (done == 0 || (done < maxWrites && std::chrono::steady_clock::now() < deadline))) {
        if (!apply(store, m_writes[done], added)) {
            // The rollback takes back this batch's rows, and added is thrown away with them, so
            // the next try replays the same writes from the front.
            store.CancelBatch();
            return false;
        }
        ++done;
    }
    // On a failed commit the store has rolled back already; nothing is erased, so every write
    // stays in order.
    if (!store.EndBatch()) return false;
    // Writes leave the queue only once their commit succeeded.
    m_writes.erase(m_writes.begin(), m_writes.begin() + static_cast<long>(done));
    m_rows.merge(added);
    return true;
}

bool PendingWrites::apply(HistoryStore& store, const Write& write, Rows& added) const {
    return std::visit(Overloaded{[&](const Append& append) {
                                     const int64_t row = store.Append(append.line);
                                     if (row == 0) return false;
                                     // Only outgoing lines get a row mapping, since only their
                                     // state is changed later.
                                     if (append.line.outgoing) added[append.id] = row;
                                     return true;
                                 },
                                 [&](const SetState& change) {
                                     const int64_t row = rowOf(change.id, &added);
                                     // An id without a row has nothing to change and still
                                     // succeeds, so the batch goes on.
                                     return row == 0 || store.SetState(row, change.state);
                                 },
                                 [&](const Clear& clear) { return store.Clear(clear.peer); }},
                      write);
}

int64_t PendingWrites::rowOf(int64_t id, const Rows* added) const {
    // The batch's own rows are searched before the committed ones.
    for (const Rows* rows : {added, &m_rows}) {
        if (!rows) continue;
        const auto found = rows->find(id);
        if (found != rows->end()) return found->second;
    }
    return 0;
}

std::vector<HistoryLine> PendingWrites::Overlay(const std::string& peer,
                                                std::vector<HistoryLine> stored,
                                                size_t count) const {
    std::vector<HistoryLine> lines = std::move(stored);
    // Beside each line, the caller's id of a line not stored yet (0 for the stored ones).
    std::vector<int64_t> ids(lines.size(), 0);
    for (const Write& write : m_writes) {
        std::visit(Overloaded{[&](const Append& append) {
                                  if (append.line.peer != peer) return;
                                  lines.push_back(append.line);
                                  // Id 0 marks a line not stored yet, as the readers expect.
                                  lines.back().id = 0;
                                  ids.push_back(append.id);
                              },
                              [&](const SetState& change) {
                                  // No batch is being written here, so only committed rows are
                                  // searched.
                                  const int64_t row = rowOf(change.id, nullptr);
                                  for (size_t i = 0; i < lines.size(); ++i) {
                                      // Pending lines are matched by caller id and stored lines by
                                      // row id; for a stored line with row 42 kept under caller id
                                      // 7, SetState{7, s} matches the line whose id is 42.
                                      const bool named = ids[i] != 0
                                                             ? ids[i] == change.id
                                                             : row != 0 && lines[i].id == row;
                                      if (named && lines[i].outgoing) lines[i].state = change.state;
                                  }
                              },
                              [&](const Clear& clear) {
                                  if (clear.peer != peer) return;
                                  // A Clear removes the stored lines and the earlier pending ones;
                                  // appends after it are still added.
                                  lines.clear();
                                  ids.clear();
                              }},
                   write);
    }
    // Keeps only the newest count lines: with 60 lines and count 50, the oldest 10 go.
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
    return lines;
}

bool PendingWrites::Clears(const std::string& peer) const {
    return std::any_of(m_writes.begin(), m_writes.end(), [&](const Write& write) {
        const Clear* clear = std::get_if<Clear>(&write);
        return clear && clear->peer == peer;
    });
}

}  // namespace vemba
