/*
 * Starts a dravik program as a ChildProcess in the given network namespace, with an environment
 * that ties its settings, data and output to one home directory, and stops it when the object is
 * destroyed. The static helpers write, extend and read that home's dravik.cfg. AppendConfig only
 * appends, so WriteConfig comes first. Output reads the home/output.log that the child writes to.
 */
#include "dravikprocess.h"

#include <fstream>
#include <sstream>

DravikProcess::DravikProcess(const std::string& program, const std::string& netns,
                             const std::string& home, const std::vector<std::string>& args)
    : m_home(home) {
    ChildProcess::Options options;
    options.netns = netns;
    options.output = home + "/output.log";
    // GSETTINGS_BACKEND: no dconf writes through a session bus that is not there.
    // XDG_DATA_HOME: the chat history stays in this home directory, whatever the caller's
    // environment says.
    options.env = {"HOME=" + home,
                   "XDG_DATA_HOME=" + home + "/.local/share",
                   "LANG=C.UTF-8",
                   "LC_ALL=C.UTF-8",
                   "GDK_BACKEND=x11",
                   "NO_AT_BRIDGE=1",
                   "GSETTINGS_BACKEND=memory"};
    // The program path is argv[0], and args follow in their order.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    m_child = std::make_unique<ChildProcess>(argv, options);
}

DravikProcess::~DravikProcess() {
    m_child->Stop();
}

void DravikProcess::WriteConfig(const std::string& home, const std::string& nick,
                                unsigned short port, Monitor monitor) {
    std::ofstream file(home + "/dravik.cfg");
    // The file is overwritten. OpenAtStart gives OnStartup=1, and Closed gives 0.
    file << "[Global]\nPort=" << port << "\nNick=" << nick
         << "\n[Status]\nType=1\nDescription=\n[ProtoMonitor]\nOnStartup="
         << (monitor == Monitor::OpenAtStart ? 1 : 0) << "\n";
}

void DravikProcess::AppendConfig(const std::string& home, const std::string& text) {
    std::ofstream file(home + "/dravik.cfg", std::ios::app);
    file << text;
}

std::string DravikProcess::ReadConfig(const std::string& home) {
    std::ifstream file(home + "/dravik.cfg");
    std::ostringstream text;
    // A missing file streams nothing, so the result is an empty string.
    text << file.rdbuf();
    return text.str();
}

std::string DravikProcess::Output() const {
    std::ifstream file(m_home + "/output.log");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
