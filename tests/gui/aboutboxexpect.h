#pragma once

// Answering the modal About box in tests with wx/testing.h, recording what it showed.

#include <wx/generic/aboutdlgg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <vector>

#include "messageboxexpect.h"

// What an About box showed: its title, the texts of its labels, the size of its icon
// (wxDefaultSize without one).
struct ShownAbout {
    wxString title;
    std::vector<wxString> texts;
    wxSize iconSize = wxDefaultSize;

    bool Shows(const wxString& text) const {
        for (const wxString& shown : texts) {
            if (shown == text) return true;
        }
        return false;
    }
};

// Expects the About box, records it in shown and closes it with OK.
class ExpectAboutBox : public wxExpectModalBase<wxGenericAboutDialog, ExpectAboutBox> {
public:
    explicit ExpectAboutBox(std::vector<ShownAbout>& shown) : m_shown(shown) {}

protected:
    int OnInvoked(wxGenericAboutDialog* dialog) const override {
        ShownAbout about;
        about.title = dialog->GetTitle();
        collect(dialog, about);
        m_shown.push_back(about);
        return wxID_OK;
    }

private:
    static void collect(wxWindow* window, ShownAbout& about) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                about.texts.push_back(text->GetLabel());
            } else if (auto* icon = dynamic_cast<wxStaticBitmap*>(child)) {
                about.iconSize = icon->GetBitmap().GetSize();
            }
            collect(child, about);
        }
    }

    std::vector<ShownAbout>& m_shown;
};
