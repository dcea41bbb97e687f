#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "displayslot.h"
#include "testdisplay.h"

// Process-wide set-up of the end-to-end tests: the X display (one of the run's, held while
// the process runs, or a private one when none is offered) and a sweep of namespace sets
// left behind by killed test processes.
class E2EEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    static bool DisplayOk();

private:
    static std::unique_ptr<DisplaySlot> ms_slot;
    static std::unique_ptr<TestDisplay> ms_display;
};
