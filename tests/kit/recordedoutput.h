#pragma once

#include <wx/msgout.h>

#include <vector>

// Collects what the code under test would print on standard error, one entry per call.
class RecordedOutput : public wxMessageOutput {
public:
    std::vector<wxString> lines;

protected:
    void Output(const wxString& text) override { lines.push_back(text); }
};
