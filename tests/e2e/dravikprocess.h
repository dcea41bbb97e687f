#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "childprocess.h"

// One dravik program in a network namespace, with a home directory of its own (which
// holds its dravik.cfg, its single-instance lock and its chat history) and its output in
// home/output.log.
class DravikProcess {
public:
    // args: the program's command-line arguments.
    DravikProcess(const std::string& program, const std::string& netns, const std::string& home,
                  const std::vector<std::string>& args = {});
    ~DravikProcess();

    DravikProcess(const DravikProcess&) = delete;
    DravikProcess& operator=(const DravikProcess&) = delete;

    // Whether the protocol monitor opens with the main window.
    enum class Monitor { Closed, OpenAtStart };

    // A dravik.cfg as a user's earlier run would have left it.
    static void WriteConfig(const std::string& home, const std::string& nick,
                            unsigned short port = 8989, Monitor monitor = Monitor::Closed);
    // Adds groups and entries ("[Chat]\nNotify=0\n") to the end of a written dravik.cfg.
    static void AppendConfig(const std::string& home, const std::string& text);
    static std::string ReadConfig(const std::string& home);

    ChildProcess& Process() { return *m_child; }
    pid_t Pid() const { return m_child->Pid(); }
    const std::string& Home() const { return m_home; }
    std::string Output() const;

private:
    std::string m_home;
    std::unique_ptr<ChildProcess> m_child;
};
