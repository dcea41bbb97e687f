#include "aboutbox.h"

#include <wx/generic/aboutdlgg.h>
#include <wx/version.h>

#include "appicons.h"

namespace vemba {

namespace {

const int AboutIconSize = 64;

const char kLicence[] =
    "dravik is free software under the MIT licence: you may use, copy, change, merge,\n"
    "publish, distribute, sublicense and sell it, provided that the copyright notice and\n"
    "the licence text go with every copy. It comes without any warranty.\n"
    "The whole text comes with the program, in share/doc/dravik/ where it is installed.";

}  // namespace

wxString AboutText() {
    // wxVERSION_STRING is the wxWidgets version compiled against; the platform and Unicode
    // suffixes are fixed text, not detected at run time.
    return wxString("Simple application for LAN communications based on ZOLT protocol ;)\n") +
           wxVERSION_STRING + "-Linux" + "-Unicode build" + "\n";
}

wxAboutDialogInfo AboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("dravik");
    info.SetVersion(DRAVIK_VERSION);
    info.SetDescription(AboutText());
    info.SetCopyright("Copyright (c) 2026 The dravik developers");
    info.SetLicence(kLicence);
    // The icon bundle is asked for its 64-pixel icon.
    info.SetIcon(AppIcons().GetIcon(AboutIconSize));
    return info;
}

void ShowAboutBox(wxWindow* parent) {
    // Modal, as the About box always was: wxAboutBox would show the toolkit's own dialog,
    // which is not.
    wxGenericAboutDialog dialog(AboutInfo(), parent);
    dialog.ShowModal();
}

}  // namespace vemba
