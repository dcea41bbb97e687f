/*
 * Holds one display slot and one test display for the whole run. SetUp sweeps namespaces only when
 * running as root, then takes the slot before the display; TearDown releases them in reverse
 * order.
 */
#include "e2eenvironment.h"

#include <unistd.h>

#include "childprocess.h"

std::unique_ptr<DisplaySlot> E2EEnvironment::ms_slot;
std::unique_ptr<TestDisplay> E2EEnvironment::ms_display;

void E2EEnvironment::SetUp() {
    if (geteuid() == 0) {
        ChildProcess::Run({DRAVIK_NETNS_SCRIPT, "sweep"});
    }
    ms_slot = std::make_unique<DisplaySlot>();
    ms_display = std::make_unique<TestDisplay>();
}

void E2EEnvironment::TearDown() {
    ms_display.reset();
    ms_slot.reset();
}

bool E2EEnvironment::DisplayOk() {
    return ms_display && ms_display->Ok();
}
