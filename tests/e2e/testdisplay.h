#pragma once

#include <memory>
#include <string>

#include "childprocess.h"

// The X display for the tests: the one in $DISPLAY, or else a private Xvfb with openbox
// that lives as long as this object and is named in $DISPLAY meanwhile.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();

    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool Ok() const { return m_ok; }
    std::string Name() const { return m_name; }

private:
    std::unique_ptr<ChildProcess> m_xvfb;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::string m_name;
    bool m_ok = false;
};
