#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "historyline.h"

namespace vemba {

class HistoryStore;

// The changes handed to the history and not yet committed, oldest first, and the row ids of
// the outgoing lines stored so far (what a later change of their state needs). While the
// store cannot take them they wait here, whole and in order, and a read sees them as if they
// were stored. One thread uses it: the history's.
class PendingWrites {
public:
    // A line to store; id is the caller's own, by which a later SetState names the line.
    struct Append {
        int64_t id;
        HistoryLine line;
    };
    // A new state for an outgoing line (its delivery mark); other lines keep theirs.
    struct SetState {
        int64_t id;
        int state;
    };
    struct Clear {
        std::string peer;
    };
    using Write = std::variant<Append, SetState, Clear>;

    void Add(Write write) { m_writes.push_back(std::move(write)); }
    bool Empty() const { return m_writes.empty(); }
    size_t Size() const { return m_writes.size(); }
    // The lines among the writes.
    size_t Lines() const;
    void DropAll() { m_writes.clear(); }

    // Commits the oldest writes as one batch: at least one, at most maxWrites, and none begun
    // once maxTime has passed. Those committed leave; a batch that fails is rolled back and all
    // stay, in order: false, and store.Error() says why.
    bool CommitSome(HistoryStore& store, size_t maxWrites,
                    std::chrono::steady_clock::duration maxTime);

    // The last count lines with peer as they will be once every write here is committed:
    // stored (the store's last lines with peer, oldest first) with the writes applied. Lines
    // not stored yet have id 0.
    std::vector<HistoryLine> Overlay(const std::string& peer, std::vector<HistoryLine> stored,
                                     size_t count) const;
    // Whether a write here clears peer: nothing stored now will be left of them.
    bool Clears(const std::string& peer) const;

private:
    using Rows = std::unordered_map<int64_t, int64_t>;  // caller's id -> row id

    bool apply(HistoryStore& store, const Write& write, Rows& added) const;
    // The row of an outgoing line stored, also among those of the batch being written (added,
    // when there is one); 0 for any other line: no state of it is kept.
    int64_t rowOf(int64_t id, const Rows* added) const;

    std::deque<Write> m_writes;
    Rows m_rows;  // outgoing lines only: a person types them, so the map stays small
};

}  // namespace vemba
