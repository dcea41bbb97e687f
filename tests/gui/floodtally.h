#pragma once

#include <wx/regex.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

// What a monitor view shows of a flood: the datagrams it drew, and those it only counted in
// its "… N datagrams not shown (too fast to display)" lines.
struct FloodTally {
    size_t drawn = 0;
    size_t notShown = 0;

    // Tallies a view's lines; isDrawn tells the line that stands for one drawn datagram.
    template <typename IsDrawn>
    static FloodTally Of(const std::vector<wxString>& lines, IsDrawn isDrawn) {
        const wxRegEx skipped(wxString::FromUTF8(
            "^\xE2\x80\xA6 ([0-9]+) datagrams? not shown \\(too fast to display\\)$"));
        FloodTally tally;
        for (const wxString& line : lines) {
            unsigned long n = 0;
            if (isDrawn(line)) ++tally.drawn;
            if (skipped.Matches(line) && skipped.GetMatch(line, 1).ToULong(&n)) tally.notShown += n;
        }
        return tally;
    }

    size_t Total() const { return drawn + notShown; }
};
