#pragma once

#include <cstddef>

namespace vemba {

// How both views of the protocol monitor, the hex dump and the decoded lines, keep up with a
// flood: the same bounds, so that they skip alike and neither keeps the window from answering.
struct MonitorFlood {
    // Datagrams waiting to be drawn at most; beyond, the oldest are not shown.
    static constexpr size_t MaxPending = 2000;
    // A flush every FlushMs draws at most FlushLines lines. When more than BacklogLines
    // wait, the oldest datagrams are skipped: the view then lags the traffic by a few
    // flushes at most.
    static constexpr int FlushMs = 50;
    static constexpr size_t FlushLines = 400;
    static constexpr size_t BacklogLines = 4 * FlushLines;
    // A quiet view draws up to DirectDatagrams datagrams at once before it batches.
    static constexpr int DirectDatagrams = 10;
    // Lines a view keeps; the oldest leave from the top, at least TrimLines lines at a time.
    static constexpr size_t MaxLines = 20000;
    static constexpr size_t TrimLines = 2000;
};

}  // namespace vemba
