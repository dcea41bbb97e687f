#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "testdisplay.h"

// Process-wide set-up of the end-to-end tests: the X display (a private one when $DISPLAY
// is not set) and a sweep of namespace sets left behind by killed test processes.
class E2EEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static bool DisplayOk();

private:
    static std::unique_ptr<TestDisplay> ms_display;
};
