// The program: reads its command line and finds its resource bundle before the toolkit
// starts, so that --help, --version and a missing bundle need no display; then hands an
// application object with the options to the toolkit.
#include <wx/log.h>

#include <clocale>
#include <cstdio>
#include <utility>
#include <vector>

#include "app.h"
#include "assertlog.h"
#include "commandline.h"
#include "resourcebundle.h"

wxIMPLEMENT_APP_NO_MAIN(vemba::App);

namespace {

// Exit status when the resource bundle is missing (a second start exits with 255).
const int MissingBundleStatus = 1;

// Each argument in the user's encoding; where that cannot convert it (non-ASCII bytes in the
// C locale), as UTF-8, which is what nearly every system uses.
std::vector<wxString> Arguments(int argc, char** argv) {
    std::vector<wxString> args;
    for (int i = 0; i < argc; ++i) {
        wxString arg(argv[i]);
        if (arg.empty() && argv[i][0] != '\0') {
            arg = wxString::FromUTF8(argv[i]);
        }
        args.push_back(arg);
    }
    return args;
}

void Print(FILE* stream, const wxString& text) {
    if (!text.empty()) {
        std::fputs(text.mb_str(), stream);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments in the user's encoding, as the toolkit reads them.
    std::setlocale(LC_ALL, "");
    vemba::CommandLine line = vemba::ReadCommandLine(Arguments(argc, argv));
    if (!line.run) {
        Print(stdout, line.out);
        Print(stderr, line.err);
        return line.exitStatus;
    }
    const std::vector<wxString> places = vemba::ResourceBundlePlaces(vemba::ExecutablePath());
    line.options.resourceBundle = vemba::FindResourceBundle(places);
    if (line.options.resourceBundle.empty()) {
        Print(stderr, vemba::MissingResourceBundleText(places));
        return MissingBundleStatus;
    }
    vemba::LogToolkitAssertions();
    // Until the toolkit is up (App::OnInit), logged errors go to stderr: a toolkit that
    // cannot start (no display) cannot show them in a box either, and would abort trying.
    wxLog::SetActiveTarget(new wxLogStderr);
    // The toolkit takes this object instead of making a default one, and deletes it.
    wxApp::SetInstance(new vemba::App(std::move(line.options)));
    return wxEntry(argc, argv);
}
