#pragma once

// Answering modal message boxes in tests with wx/testing.h: a failed expectation becomes a
// test failure instead of a wx assertion, and the message boxes shown are recorded.

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

#include <vector>

// Intercepts every modal dialog while it exists; unexpected or missing ones fail the test.
class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg; }
};

// What a message box showed.
struct ShownMessage {
    wxString message;
    wxString caption;
    long style;
};

// Expects a message box, records it in shown and answers it with OK.
class ExpectMessageBox : public wxExpectModal<wxMessageDialog> {
public:
    explicit ExpectMessageBox(std::vector<ShownMessage>& shown)
        : wxExpectModal<wxMessageDialog>(wxOK), m_shown(shown) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        m_shown.push_back(
            {dialog->GetMessage(), dialog->GetCaption(), dialog->GetMessageDialogStyle()});
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    std::vector<ShownMessage>& m_shown;
};
