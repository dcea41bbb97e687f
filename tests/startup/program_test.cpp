// The real program's answers that need no display: --help and --version print and exit 0
// with DISPLAY unset (and so never open a socket), a mistake prints the usage on standard
// error and exits 2. Arguments are UTF-8 even where the locale cannot convert them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "programrun.h"

namespace {

struct Answer {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output; "" for none
    const char* err;  // a part of standard error; "" for none
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.name;
}

class ProgramWithoutDisplay : public testing::TestWithParam<Answer> {};

TEST_P(ProgramWithoutDisplay, Answers) {
    const Answer& answer = GetParam();
    std::vector<std::string> argv = {DRAVIK_PROGRAM};
    argv.insert(argv.end(), answer.args.begin(), answer.args.end());
    // The C locale, where the arguments cannot be read in the locale's encoding: they are
    // taken as UTF-8 then.
    std::vector<std::string> env = EnvironmentWithoutDisplay();
    env.push_back("LC_ALL=C");
    const ProgramRun run = RunProgram(argv, env);
    EXPECT_EQ(run.status, answer.status) << run.err;
    EXPECT_EQ(run.out.rfind(answer.out, 0), 0u) << run.out;
    if (*answer.out == '\0') {
        EXPECT_EQ(run.out, "");
    }
    if (*answer.err == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(answer.err), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: dravik "), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWithoutDisplay,
    testing::Values(Answer{"Version", {"--version"}, 0, "dravik " DRAVIK_VERSION "\n", ""},
                    Answer{"Help", {"--help"}, 0, "dravik: a serverless messenger", ""},
                    Answer{"UnknownOption", {"--colour"}, 2, "", "Unknown long option 'colour'"},
                    Answer{"BadPort", {"--port", "99999"}, 2, "", "--port 99999"},
                    Answer{"NonAsciiNick",
                           {"--nick",
                            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                            "\xc3\xa9\xc3\xa9"},
                           2,
                           "",
                           "--nick has 34 bytes"}),
    [](const testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

}  // namespace
