#pragma once

#include <string>

// One of the test run's X displays, held by this process for as long as the object lives.
// Tests that show windows take turns on a display (focus, stacking and screenshots belong
// to one test at a time); a run with several displays lets that many such tests run at once.
// The displays on offer are $DRAVIK_DISPLAYS (names separated by blanks, as
// scripts/with-display.sh --displays N sets it), else $DISPLAY alone. The held one is put
// in $DISPLAY. With $DRAVIK_DISPLAY_SHARED set, $DISPLAY is used as it is and nothing is
// held: for tests that open no window, and for a process whose parent holds the display.
class DisplaySlot {
public:
    DisplaySlot();
    ~DisplaySlot();

    DisplaySlot(const DisplaySlot&) = delete;
    DisplaySlot& operator=(const DisplaySlot&) = delete;

    // The display in use; empty when none was offered.
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_lock = -1;  // open file whose flock is the turn on m_name; -1: nothing held
};
