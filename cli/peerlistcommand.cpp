/*
 * Lists the peers that announce themselves within a wait, as aligned text or JSON. Run registers a
 * PeerTable with the session's engine and waits until the deadline, enough complete peers or a
 * broken socket. It then stops the session and prints the table's announced peers. The formatters
 * are static and take Peer copies, so they need no session.
 */
#include "peerlistcommand.h"

#include <algorithm>

#include "exitcode.h"
#include "peertable.h"
#include "runtimefailure.h"
#include "session.h"
#include "textformat.h"

namespace dravikcli {
namespace {

const std::chrono::seconds kDefaultWait(3);

std::string Description(const Peer& peer) {
    return peer.status ? peer.status->GetDescription() : std::string();
}

std::string Padded(const std::string& text, size_t width) {
    return text + std::string(width - std::min(width, CharacterCount(text)), ' ');
}

}  // namespace

int PeerListCommand::Run() {
    PeerTable peers(m_waiter);
    Session session(m_options, m_waiter);
    session.Engine().RegisterHostConnectionHandler(&peers);
    session.Engine().RegisterStatusHandler(&peers);
    session.Start();
    // Without --wait the listing lasts 3 seconds; the deadline is fixed before waiting, so
    // repeated wake-ups do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + m_options.wait.value_or(kDefaultWait);
    // Interrupted: the list so far is what was asked for.
    m_waiter.WaitFor(
        [&] {
            // A count of 0 or less never ends the wait early, so the whole wait is spent
            // collecting; only peers whose status has also come count towards it.
            return session.Broken() ||
                   (m_options.count > 0 &&
                    peers.CompleteCount() >= static_cast<size_t>(m_options.count));
        },
        deadline);
    session.Stop();
    if (session.Broken()) {
        throw RuntimeFailure("the network socket failed while listing");
    }
    const std::vector<Peer> listed = peers.Announced();
    const std::string text = m_options.json ? FormatJson(listed) : FormatText(listed);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

std::string PeerListCommand::FormatText(const std::vector<Peer>& peers) {
    std::vector<std::vector<std::string>> rows;
    // Widths cover only nick, address and status; the description is last and left unpadded.
    std::vector<size_t> widths(3, 0);
    for (const Peer& peer : peers) {
        rows.push_back({LineText(peer.nick), zolt::HostIdToString(peer.host),
                        StatusName(peer.status), LineText(Description(peer))});
        for (size_t column = 0; column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], CharacterCount(rows.back()[column]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < widths.size(); ++column) {
            // For example, with a nick column 4 wide, a nick of 2 characters gets 2 spaces of
            // padding, then the 2-space gap.
            line += Padded(row[column], widths[column]) + "  ";
        }
        line += row.back();
        // No trailing blanks when the description is empty.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

std::string PeerListCommand::FormatJson(const std::vector<Peer>& peers) {
    std::string text = "[";
    for (size_t i = 0; i < peers.size(); ++i) {
        const Peer& peer = peers[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "  {\"nick\": " + JsonString(peer.nick) +
                ", \"address\": " + JsonString(zolt::HostIdToString(peer.host)) +
                ", \"status\": " + JsonString(StatusName(peer.status)) +
                ", \"description\": " + JsonString(Description(peer)) + "}";
    }
    // An empty list prints as [] on one line.
    return text + (peers.empty() ? "]\n" : "\n]\n");
}

}  // namespace dravikcli
