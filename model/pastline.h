#pragma once

#include <wx/string.h>

#include <ctime>

namespace vemba {

// A stored line of a conversation as a chat window shows it when it opens: with its own time,
// and the verdict on a line sent (Unknown for a line received, or one sent that no verdict
// reached).
struct PastLine {
    enum class Verdict { Unknown, Delivered, NotDelivered };

    wxString text;
    bool outgoing = false;
    time_t time = 0;
    Verdict verdict = Verdict::Unknown;
};

}  // namespace vemba
