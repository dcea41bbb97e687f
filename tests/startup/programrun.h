#pragma once

#include <chrono>
#include <string>
#include <vector>

// One finished run of a program: its exit status (-1 when it had to be killed after the
// timeout) and what it wrote to standard output and standard error.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs argv[0] with exactly the environment env ("NAME=value" entries) and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// This process's environment without DISPLAY and WAYLAND_DISPLAY.
std::vector<std::string> EnvironmentWithoutDisplay();
