#pragma once

// The main window built from the real resources, with the application's engine (never
// connected unless a test isolates it): what the main-window tests share.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

#include <chrono>

#include "app.h"
#include "chatwindow.h"
#include "contactlist.h"
#include "frame.h"
#include "guitest.h"
#include "messageboxexpect.h"

namespace frametest {

using namespace std::chrono_literals;

const zolt::HostId kAlice = 0x0A630002;     // 10.99.0.2
const zolt::HostId kBob = 0x0A630003;       // 10.99.0.3
const zolt::HostId kStranger = 0x0A630009;  // 10.99.0.9
const zolt::HostId kWriter = 0x0A63000A;    // 10.99.0.10
const int kDescriptionId = 6004;

// The prompt for a status description: records the text it opened with and answers it.
class AnswerDescription : public wxExpectModalBase<wxTextEntryDialog, AnswerDescription> {
public:
    // answer is typed and confirmed; without one the prompt is cancelled.
    AnswerDescription(wxString* shownText, const wxString& answer, int result)
        : m_shownText(shownText), m_answer(answer), m_result(result) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override {
        *m_shownText = dialog->GetValue();
        if (m_result == wxID_OK) dialog->SetValue(m_answer);
        return m_result;
    }

private:
    wxString* m_shownText;
    wxString m_answer;
    int m_result;
};

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new vemba::Frame(nullptr, guitest::AppServices());
        m_frame->Show(true);
        m_list = dynamic_cast<vemba::ContactList*>(m_frame->FindWindow(XRCID("cstContactList")));
        ASSERT_NE(m_list, nullptr);
    }
    void TearDown() override { guitest::DestroyNow(m_frame); }

    vemba::ZoltClient& client() { return wxGetApp().m_client; }

    // Runs the queued events the bridge produced on this (the GUI) thread.
    void deliver() { guitest::Flush(30ms); }

    const vemba::ContactListItem& row(zolt::HostId host) {
        const int index = m_list->Find(host);
        EXPECT_GE(index, 0);
        return m_list->m_items.at(index);
    }

    bool menuEnabled(const char* name) { return m_frame->GetMenuBar()->IsEnabled(XRCID(name)); }

    void chooseStatus(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        m_frame->ProcessWindowEvent(event);
    }

    wxString conversation(vemba::ChatWindow* window) {
        auto* pane = dynamic_cast<wxTextCtrl*>(window->FindWindow(XRCID("txtConversation")));
        return pane ? pane->GetValue() : wxString();
    }

    vemba::Frame* m_frame = nullptr;
    vemba::ContactList* m_list = nullptr;
};

}  // namespace frametest
