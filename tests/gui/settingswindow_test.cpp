#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <memory>
#include <vector>

#include "chatsettings.h"
#include "config.h"
#include "engineadapter.h"
#include "guitest.h"
#include "messageboxexpect.h"
#include "settingscommand.h"
#include "settingswindow.h"
#include "zoltclient.h"

using guitest::WaitFor;
using vemba::SettingsWindow;

namespace {

// Polls for the settings dialog's modal loop and runs the test's driver inside it once.
// A dialog the driver leaves open, or one still open at the deadline, is cancelled and
// fails the test, so that the command always returns.
class ModalDriver : public wxTimer {
public:
    explicit ModalDriver(std::function<void(SettingsWindow&)> drive)
        : m_drive(std::move(drive)), m_deadline(wxGetLocalTimeMillis() + 10000) {
        Start(20);
    }

    bool Driven() const { return m_driven; }

    void Notify() override {
        SettingsWindow* dialog = findModal();
        if (dialog && !m_driven) {
            Stop();
            m_driven = true;
            m_drive(*dialog);
            if (dialog->IsModal()) {
                ADD_FAILURE() << "the driver left the settings dialog open";
                dialog->EndModal(wxID_CANCEL);
            }
        } else if (wxGetLocalTimeMillis() > m_deadline) {
            Stop();
            ADD_FAILURE() << "the settings dialog did not come up in time";
            if (dialog) dialog->EndModal(wxID_CANCEL);
        }
    }

private:
    static SettingsWindow* findModal() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SettingsWindow*>(window);
            if (dialog && dialog->IsModal()) return dialog;
        }
        return nullptr;
    }

    std::function<void(SettingsWindow&)> m_drive;
    wxLongLong m_deadline;
    bool m_driven = false;
};

// The settings command on config and engine (as the program hands it over), with drive
// running inside the dialog's modal loop.
bool RunSettings(wxConfigBase& config, vemba::ZoltClient& engine,
                 std::function<void(SettingsWindow&)> drive) {
    ModalDriver driver(std::move(drive));
    vemba::EngineAdapter self(engine);
    const bool stored = vemba::RunSettingsCommand(nullptr, config, self);
    EXPECT_TRUE(driver.Driven());
    return stored;
}

// Presses a button of the dialog the way a click does: the button's command event.
void Press(SettingsWindow& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Presses OK where the dialog must accept: no message box may come up.
void PressOkAccepted(SettingsWindow& dialog) {
    GTestModalHook noDialogs;
    Press(dialog, wxID_OK);
    noDialogs.CheckUnmetExpectations();
}

// Presses OK where the dialog must refuse, and returns the message boxes it showed.
std::vector<ShownMessage> PressOkRefused(SettingsWindow& dialog) {
    std::vector<ShownMessage> shown;
    wxTEST_DIALOG(Press(dialog, wxID_OK), ExpectMessageBox(shown));
    return shown;
}

void Fill(SettingsWindow& dialog, const wxString& port, const wxString& nick) {
    dialog.m_txtPort->SetValue(port);
    dialog.m_txtNick->SetValue(nick);
    dialog.m_txtDescription->SetValue("in a meeting");
    dialog.m_chcStatus->SetSelection(3);
    dialog.m_chkProtoMonitor->SetValue(true);
    dialog.m_txtOtherNetworks->SetValue("10.1.2.255");
    dialog.m_chkOpenWindows->SetValue(false);
    dialog.m_chkNotify->SetValue(false);
    dialog.m_chkKeepHistory->SetValue(false);
}

// A configuration file of its own in the test's home directory, and an engine that is never
// opened, to see what the command hands to it.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = wxFileName::GetHomeDir() + "/settings-test.cfg";
        if (wxFileExists(m_path)) wxRemoveFile(m_path);
        m_config = std::make_unique<vemba::Config>("dravik", m_path);
        m_engine.SetOtherNetworks(kEngineBefore);
    }
    void TearDown() override {
        m_config.reset();
        if (wxFileExists(m_path)) wxRemoveFile(m_path);
    }

    // Every entry of the store as "path=value" lines, to compare whole stores.
    std::vector<wxString> entries() {
        std::vector<wxString> all;
        collect("/", all);
        return all;
    }

    void collect(const wxString& group, std::vector<wxString>& all) {
        const wxString previous = m_config->GetPath();
        m_config->SetPath(group);
        wxString name;
        long cookie;
        for (bool more = m_config->GetFirstEntry(name, cookie); more;
             more = m_config->GetNextEntry(name, cookie)) {
            all.push_back(m_config->GetPath() + "/" + name + "=" + m_config->Read(name, ""));
        }
        std::vector<wxString> groups;
        for (bool more = m_config->GetFirstGroup(name, cookie); more;
             more = m_config->GetNextGroup(name, cookie)) {
            groups.push_back(name);
        }
        for (const wxString& sub : groups) collect(m_config->GetPath() + "/" + sub, all);
        m_config->SetPath(previous);
    }

    void storeSome() {
        m_config->Write("/Global/Port", 4000L);
        m_config->Write("/Global/Nick", "bob");
        m_config->Write("/Status/Type", 2L);
        m_config->Write("/Status/Description", "lunch");
        m_config->Write("/ProtoMonitor/OnStartup", true);
        m_config->Write("/Networks/Other", "10.1.2.255 192.168.7.20");
        m_config->Write("/Chat/OpenWindows", false);
        m_config->Write("/Chat/Notify", true);
        m_config->Write("/Chat/KeepHistory", false);
    }

    // What the engine holds until the command gives it other networks.
    const std::vector<zolt::HostId> kEngineBefore = {0x0A6302FF};  // 10.99.2.255

    wxString m_path;
    std::unique_ptr<vemba::Config> m_config;
    vemba::ZoltClient m_engine;
};

TEST_F(SettingsTest, DialogFindsItsControls) {
    auto* dialog = new SettingsWindow(nullptr);
    EXPECT_NE(dialog->m_txtPort, nullptr);
    EXPECT_NE(dialog->m_txtNick, nullptr);
    EXPECT_NE(dialog->m_chcStatus, nullptr);
    EXPECT_NE(dialog->m_txtDescription, nullptr);
    EXPECT_NE(dialog->m_chkProtoMonitor, nullptr);
    EXPECT_NE(dialog->m_txtOtherNetworks, nullptr);
    EXPECT_EQ(dialog->m_chcStatus->GetCount(), 4u);
    const std::vector<std::pair<wxCheckBox*, const char*>> chatBoxes = {
        {dialog->m_chkOpenWindows, "Open chat windows for new messages"},
        {dialog->m_chkNotify, "Notify me of new messages"},
        {dialog->m_chkKeepHistory, "Keep chat history"},
    };
    for (const auto& box : chatBoxes) {
        ASSERT_NE(box.first, nullptr) << box.second;
        EXPECT_EQ(box.first->GetLabelText(), box.second);
        EXPECT_TRUE(box.first->GetValue()) << box.second;
    }
    EXPECT_FALSE(dialog->IsShown());
    guitest::DestroyNow(dialog);
}

struct PortCase {
    const char* text;
    unsigned long stored;  // 0: refused
};

// Real modal runs: a refused port shows its message, selects the text, focuses the port
// and keeps the dialog open with the fields as typed; an accepted one is stored.
TEST_F(SettingsTest, PortTextIsCheckedOnOK) {
    const std::vector<PortCase> cases = {
        {"0", 0},         {"", 0},          {"12a", 0},
        {"8989 ", 0},     {"70000", 0},     {"65536", 0},
        {"-1", 0},        {"-8989", 0},     {"99999999999999999999", 0},
        {" 8989", 8989},  {"  8989", 8989}, {"+8989", 8989},
        {"65535", 65535}, {"1", 1},         {"007", 7},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(std::string("port text \"") + c.text + "\"");
        m_config->DeleteAll();
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            Fill(dialog, c.text, "alice");
            dialog.m_txtNick->SetFocus();
            if (c.stored != 0) {
                PressOkAccepted(dialog);
                return;
            }
            const std::vector<ShownMessage> shown = PressOkRefused(dialog);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].message, "Invalid port number.");
            EXPECT_EQ(shown[0].caption, dialog.GetTitle());
            EXPECT_EQ(shown[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_EQ(dialog.m_txtPort->GetValue(), c.text);
            EXPECT_EQ(dialog.m_txtNick->GetValue(), "alice");
            long from = -1, to = -1;
            dialog.m_txtPort->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, dialog.m_txtPort->GetLastPosition());
            EXPECT_TRUE(WaitFor("the focus to reach the port field",
                                [&] { return wxWindow::FindFocus() == dialog.m_txtPort; }));
            Press(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(stored, c.stored != 0);
        if (c.stored != 0) {
            EXPECT_EQ(m_config->ReadLong("/Global/Port", 0), static_cast<long>(c.stored));
        } else {
            EXPECT_TRUE(entries().empty());
        }
    }
}

// An empty nick is refused, and so is one longer than the announcement's name field,
// measured as it is sent, in UTF-8 ("\u017C" takes two bytes, "\u540D" three, "\U00020000"
// four): like a bad port, with the dialog kept open and the text selected. The port is
// checked first, alone. A nick that fits (a blank one too) is stored as typed.
TEST_F(SettingsTest, NickMustBeThereAndFitTheNameField) {
    const wxUniChar z(0x17C);
    const wxUniChar name(0x540D);
    const wxUniChar four(0x20000);
    struct Case {
        const char* what;
        const char* port;
        wxString nick;
        const char* message;  // null: accepted
    };
    const std::vector<Case> cases = {
        {"empty", "8989", "", "Nick can't be empty."},
        {"empty, with a bad port", "0", "", "Invalid port number."},
        {"a blank", "8989", " ", nullptr},
        {"11 three-byte letters: 33 bytes", "8989", wxString(name, 11),
         "Nick is too long (at most 32 bytes)."},
        {"15 two-byte letters and a three-byte one: 33 bytes", "8989",
         wxString(z, 15) + wxString(name, 1), "Nick is too long (at most 32 bytes)."},
        {"17 two-byte letters: 34 bytes", "8989", wxString(z, 17),
         "Nick is too long (at most 32 bytes)."},
        {"33 ASCII letters", "8989", wxString('x', 33), "Nick is too long (at most 32 bytes)."},
        {"too long, with a bad port", "0", wxString(name, 11), "Invalid port number."},
        {"16 two-byte letters: 32 bytes", "8989", wxString(z, 16), nullptr},
        {"8 four-byte letters: 32 bytes", "8989", wxString(four, 8), nullptr},
        {"10 three-byte letters and a two-byte one: 32 bytes", "8989",
         wxString(name, 10) + wxString(z, 1), nullptr},
        {"32 ASCII letters", "8989", wxString('x', 32), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_config->DeleteAll();
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            Fill(dialog, c.port, c.nick);
            dialog.m_txtDescription->SetFocus();
            if (!c.message) {
                PressOkAccepted(dialog);
                return;
            }
            const std::vector<ShownMessage> shown = PressOkRefused(dialog);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].message, c.message);
            EXPECT_EQ(shown[0].caption, dialog.GetTitle());
            EXPECT_EQ(shown[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_EQ(dialog.m_txtNick->GetValue(), c.nick);
            wxTextCtrl* field =
                wxString(c.message) == "Invalid port number." ? dialog.m_txtPort : dialog.m_txtNick;
            long from = -1, to = -1;
            field->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, field->GetLastPosition());
            EXPECT_TRUE(WaitFor("the focus to reach the rejected field",
                                [&] { return wxWindow::FindFocus() == field; }));
            Press(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(stored, c.message == nullptr);
        if (c.message) {
            EXPECT_TRUE(entries().empty());
        } else {
            EXPECT_EQ(m_config->Read("/Global/Nick", "x"), c.nick);
        }
    }
}

// A refused OK leaves the dialog usable: after correcting the port the next OK stores it.
TEST_F(SettingsTest, CorrectedPortIsStoredAfterRefusal) {
    const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        Fill(dialog, "70000", "alice");
        EXPECT_EQ(PressOkRefused(dialog).size(), 1u);
        dialog.m_txtPort->SetValue("8990");
        PressOkAccepted(dialog);
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(m_config->ReadLong("/Global/Port", 0), 8990);
}

TEST_F(SettingsTest, EmptyConfigurationShowsDefaults) {
    RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        EXPECT_EQ(dialog.m_txtPort->GetValue(), "8989");
        EXPECT_EQ(dialog.m_txtNick->GetValue(), wxGetUserName());
        EXPECT_EQ(dialog.m_chcStatus->GetSelection(), 1);
        EXPECT_EQ(dialog.m_txtDescription->GetValue(), "");
        EXPECT_FALSE(dialog.m_chkProtoMonitor->GetValue());
        EXPECT_EQ(dialog.m_txtOtherNetworks->GetValue(), "");
        EXPECT_TRUE(dialog.m_chkOpenWindows->GetValue());
        EXPECT_TRUE(dialog.m_chkNotify->GetValue());
        EXPECT_TRUE(dialog.m_chkKeepHistory->GetValue());
        Press(dialog, wxID_CANCEL);
    });
    EXPECT_TRUE(entries().empty());
    const vemba::ChatSettings chat = vemba::ChatSettings::Read(*m_config);
    EXPECT_TRUE(chat.openWindows && chat.notify && chat.keepHistory);
}

TEST_F(SettingsTest, StoredValuesAreShown) {
    storeSome();
    RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        EXPECT_EQ(dialog.m_txtPort->GetValue(), "4000");
        EXPECT_EQ(dialog.m_txtNick->GetValue(), "bob");
        EXPECT_EQ(dialog.m_chcStatus->GetSelection(), 2);
        EXPECT_EQ(dialog.m_txtDescription->GetValue(), "lunch");
        EXPECT_TRUE(dialog.m_chkProtoMonitor->GetValue());
        EXPECT_EQ(dialog.m_txtOtherNetworks->GetValue(), "10.1.2.255 192.168.7.20");
        EXPECT_FALSE(dialog.m_chkOpenWindows->GetValue());
        EXPECT_TRUE(dialog.m_chkNotify->GetValue());
        EXPECT_FALSE(dialog.m_chkKeepHistory->GetValue());
        Press(dialog, wxID_CANCEL);
    });
}

// A stored status type without an entry in the choice shows, and on OK stores, Available.
TEST_F(SettingsTest, StatusTypeWithoutEntryFallsBackToAvailable) {
    for (long type : {-1L, 4L, 77L}) {
        SCOPED_TRACE(type);
        m_config->Write("/Status/Type", type);
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            EXPECT_EQ(dialog.m_chcStatus->GetSelection(), 1);
            dialog.m_txtNick->SetValue("alice");
            Press(dialog, wxID_OK);
        });
        EXPECT_TRUE(stored);
        EXPECT_EQ(m_config->ReadLong("/Status/Type", -5), 1);
    }
}

TEST_F(SettingsTest, OKStoresEveryFieldUnderItsKey) {
    storeSome();
    const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        dialog.m_txtPort->SetValue("+12345");
        dialog.m_txtNick->SetValue(" ");
        dialog.m_chcStatus->SetSelection(3);
        dialog.m_txtDescription->SetValue("  gone fishing ");
        dialog.m_chkProtoMonitor->SetValue(false);
        dialog.m_txtOtherNetworks->SetValue(" 10.1.3.255,10.1.4.7 ");
        dialog.m_chkOpenWindows->SetValue(true);
        dialog.m_chkNotify->SetValue(false);
        dialog.m_chkKeepHistory->SetValue(true);
        Press(dialog, wxID_OK);
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(m_config->ReadLong("/Global/Port", 0), 12345);
    EXPECT_EQ(m_config->Read("/Global/Nick", "x"), " ");
    EXPECT_EQ(m_config->ReadLong("/Status/Type", 0), 3);
    EXPECT_EQ(m_config->Read("/Status/Description", "x"), "  gone fishing ");
    EXPECT_EQ(m_config->ReadLong("/ProtoMonitor/OnStartup", 7), 0);
    EXPECT_EQ(m_config->Read("/Networks/Other", "x"), " 10.1.3.255,10.1.4.7 ");
    // Numbers and the flag are written as numbers: "1" or "0" for the flag.
    EXPECT_EQ(m_config->Read("/Global/Port", ""), "12345");
    EXPECT_EQ(m_config->Read("/Status/Type", ""), "3");
    EXPECT_EQ(m_config->Read("/ProtoMonitor/OnStartup", ""), "0");
    EXPECT_EQ(m_config->Read("/Chat/OpenWindows", ""), "1");
    EXPECT_EQ(m_config->Read("/Chat/Notify", ""), "0");
    EXPECT_EQ(m_config->Read("/Chat/KeepHistory", ""), "1");

    RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        dialog.m_chkProtoMonitor->SetValue(true);
        Press(dialog, wxID_OK);
    });
    EXPECT_EQ(m_config->Read("/ProtoMonitor/OnStartup", ""), "1");
    EXPECT_EQ(m_config->Read("/Global/Nick", "x"), " ");
    EXPECT_EQ(m_config->Read("/Networks/Other", "x"), " 10.1.3.255,10.1.4.7 ");
    EXPECT_EQ(entries().size(), 9u);
}

// Every combination of the three chat boxes: the dialog shows what is stored, OK stores each
// box under its key as "1" or "0" (read back by the main window through ChatSettings), and
// Cancel after changing them stores nothing.
TEST_F(SettingsTest, ChatBoxesRoundTripThroughTheConfiguration) {
    const std::vector<const char*> keys = {"/Chat/OpenWindows", "/Chat/Notify",
                                           "/Chat/KeepHistory"};
    for (int stored = 0; stored < 8; ++stored) {
        const std::vector<bool> before = {(stored & 1) != 0, (stored & 2) != 0, (stored & 4) != 0};
        SCOPED_TRACE(testing::Message() << "stored " << before[0] << before[1] << before[2]);
        m_config->DeleteAll();
        for (size_t i = 0; i < keys.size(); ++i) m_config->Write(keys[i], before[i]);
        const std::vector<wxString> entriesBefore = entries();
        auto boxes = [](SettingsWindow& dialog) {
            return std::vector<wxCheckBox*>{dialog.m_chkOpenWindows, dialog.m_chkNotify,
                                            dialog.m_chkKeepHistory};
        };

        // Shown, then flipped and cancelled.
        EXPECT_FALSE(RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(boxes(dialog)[i]->GetValue(), before[i]) << keys[i];
                boxes(dialog)[i]->SetValue(!before[i]);
            }
            Press(dialog, wxID_CANCEL);
        }));
        EXPECT_EQ(entries(), entriesBefore);

        // Flipped and confirmed.
        EXPECT_TRUE(RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            dialog.m_txtNick->SetValue("alice");
            for (size_t i = 0; i < keys.size(); ++i) boxes(dialog)[i]->SetValue(!before[i]);
            PressOkAccepted(dialog);
        }));
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(m_config->Read(keys[i], "x"), before[i] ? "0" : "1") << keys[i];
        }
        const vemba::ChatSettings chat = vemba::ChatSettings::Read(*m_config);
        EXPECT_EQ(chat.openWindows, !before[0]);
        EXPECT_EQ(chat.notify, !before[1]);
        EXPECT_EQ(chat.keepHistory, !before[2]);
    }
}

// Ending the dialog any other way than OK, after editing every field, stores nothing.
TEST_F(SettingsTest, OtherEndingsStoreNothing) {
    const std::vector<std::pair<const char*, std::function<void(SettingsWindow&)>>> endings = {
        {"Cancel button", [](SettingsWindow& dialog) { Press(dialog, wxID_CANCEL); }},
        {"close box", [](SettingsWindow& dialog) { dialog.Close(); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.first);
        for (bool empty : {true, false}) {
            m_config->DeleteAll();
            if (!empty) storeSome();
            const std::vector<wxString> before = entries();
            const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
                Fill(dialog, "1234", "carol");
                ending.second(dialog);
            });
            EXPECT_FALSE(stored);
            EXPECT_EQ(entries(), before);
            EXPECT_EQ(m_engine.GetOtherNetworks(), kEngineBefore);
        }
    }
}

// The description is measured as it is sent, in the engine's encoding (the tests' locale is
// UTF-8, where "\u017C" takes two bytes): one that fits no datagram is refused like a bad
// port, with the dialog kept open and the text selected; one that fits is stored as typed.
TEST_F(SettingsTest, DescriptionMustFitOneDatagram) {
    const wxUniChar z(0x17C);
    struct Case {
        const char* name;
        wxString text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"4087 bytes of ASCII", wxString('x', 4087), true},
        {"4088 bytes of ASCII", wxString('x', 4088), false},
        {"2043 two-byte letters and one ASCII: 4087 bytes", wxString(z, 2043) + "x", true},
        {"2044 two-byte letters: 4088 bytes in 2044 characters", wxString(z, 2044), false},
        // (A GTK text field holds at most 65535 characters.)
        {"60 kB", wxString('x', 60000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_config->DeleteAll();
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            Fill(dialog, "8989", "alice");
            dialog.m_txtDescription->SetValue(c.text);
            dialog.m_txtNick->SetFocus();
            if (c.accepted) {
                PressOkAccepted(dialog);
                return;
            }
            const std::vector<ShownMessage> shown = PressOkRefused(dialog);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].message, "Description is too long (at most 4087 bytes).");
            EXPECT_EQ(shown[0].caption, dialog.GetTitle());
            EXPECT_EQ(shown[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_EQ(dialog.m_txtDescription->GetValue(), c.text);
            long from = -1, to = -1;
            dialog.m_txtDescription->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, dialog.m_txtDescription->GetLastPosition());
            EXPECT_TRUE(WaitFor("the focus to reach the description field",
                                [&] { return wxWindow::FindFocus() == dialog.m_txtDescription; }));
            Press(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(stored, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(m_config->Read("/Status/Description", "x"), c.text);
        } else {
            EXPECT_TRUE(entries().empty());
        }
    }
}

struct NetworksCase {
    const char* port;
    const char* text;
    const char* message;                  // null: accepted
    std::vector<zolt::HostId> addresses;  // what the engine gets when accepted
};

// A refused entry is named in a message, the whole text selected and focused, the dialog
// kept open and the engine left alone; an accepted list is stored as typed and goes to the
// engine at once.
TEST_F(SettingsTest, OtherNetworksAreCheckedOnOKAndGoToTheEngine) {
    const std::vector<NetworksCase> cases = {
        {"8989", "xyz", "\"xyz\" is not an IPv4 address.", {}},
        {"8989", "10.1.2.255 xyz 10.1.2.256", "\"xyz\" is not an IPv4 address.", {}},
        {"8989", "10.1.2.255;10.1.3.255", "\"10.1.2.255;10.1.3.255\" is not an IPv4 address.", {}},
        {"8989", "10.1", "\"10.1\" is not an IPv4 address.", {}},
        {"0", "xyz", "Invalid port number.", {}},  // the port is checked first, alone
        {"8989", "10.1.2.255 192.168.7.20", nullptr, {0x0A0102FF, 0xC0A80714}},
        {"8989", "10.1.2.255,192.168.7.20", nullptr, {0x0A0102FF, 0xC0A80714}},
        {"8989", "  255.255.255.255 ", nullptr, {0xFFFFFFFFu}},
        {"8989", "", nullptr, {}},
    };
    for (const NetworksCase& c : cases) {
        SCOPED_TRACE(std::string("port \"") + c.port + "\", other networks \"" + c.text + "\"");
        m_config->DeleteAll();
        m_engine.SetOtherNetworks(kEngineBefore);
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            Fill(dialog, c.port, "alice");
            dialog.m_txtOtherNetworks->SetValue(c.text);
            dialog.m_txtNick->SetFocus();
            if (!c.message) {
                PressOkAccepted(dialog);
                return;
            }
            const std::vector<ShownMessage> shown = PressOkRefused(dialog);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].message, c.message);
            EXPECT_EQ(shown[0].caption, dialog.GetTitle());
            EXPECT_EQ(shown[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_EQ(dialog.m_txtOtherNetworks->GetValue(), c.text);
            wxTextCtrl* field = wxString(c.message) == "Invalid port number."
                                    ? dialog.m_txtPort
                                    : dialog.m_txtOtherNetworks;
            long from = -1, to = -1;
            field->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, field->GetLastPosition());
            EXPECT_TRUE(WaitFor("the focus to reach the rejected field",
                                [&] { return wxWindow::FindFocus() == field; }));
            Press(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(stored, c.message == nullptr);
        if (c.message) {
            EXPECT_TRUE(entries().empty());
            EXPECT_EQ(m_engine.GetOtherNetworks(), kEngineBefore);
        } else {
            EXPECT_EQ(m_config->Read("/Networks/Other", "x"), c.text);
            EXPECT_EQ(m_engine.GetOtherNetworks(), c.addresses);
        }
    }
}

// A refused list, once corrected, is stored and applied by the next OK.
TEST_F(SettingsTest, CorrectedOtherNetworksAreStoredAfterRefusal) {
    const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
        Fill(dialog, "8989", "alice");
        dialog.m_txtOtherNetworks->SetValue("10.1.2.255 xyz");
        EXPECT_EQ(PressOkRefused(dialog).size(), 1u);
        dialog.m_txtOtherNetworks->SetValue("10.1.2.255 10.1.3.255");
        PressOkAccepted(dialog);
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(m_config->Read("/Networks/Other", "x"), "10.1.2.255 10.1.3.255");
    EXPECT_EQ(m_engine.GetOtherNetworks(), (std::vector<zolt::HostId>{0x0A0102FF, 0x0A0103FF}));
}

}  // namespace

// The keyboard ends the dialog as the buttons do: Enter in a text field presses OK (and
// stores), Escape cancels (and stores nothing).
TEST_F(SettingsTest, EnterPressesOkAndEscapeCancels) {
    struct Case {
        const char* name;
        int key;
        bool stores;
    };
    for (const Case& c : {Case{"Enter", WXK_RETURN, true}, Case{"Escape", WXK_ESCAPE, false}}) {
        SCOPED_TRACE(c.name);
        m_config->DeleteAll();
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            Fill(dialog, "1234", "carol");
            wxWindow* nick = dialog.FindWindow(XRCID("txtNick"));
            ASSERT_TRUE(guitest::ShowAndFocus(&dialog, nick));
            wxUIActionSimulator().Char(c.key);
            EXPECT_TRUE(WaitFor("the dialog to end", [&] { return !dialog.IsModal(); }));
        });
        EXPECT_EQ(stored, c.stores);
        EXPECT_EQ(m_config->ReadLong("/Global/Port", 0), c.stores ? 1234L : 0L);
    }
}

// A running program: the dialog shows the nick and status it runs with (here another nick
// than the file's, as given for one run, and a status chosen from the menu), and what the user
// changes reaches the engine at once; what the user left as shown stays out of the file.
TEST_F(SettingsTest, RunningValuesAreShownAndChangesApplyAtOnce) {
    storeSome();
    struct Case {
        const char* what;
        wxString nick;   // typed into the dialog; empty: left as shown
        int statusType;  // chosen; -1: left as shown
        wxString fileNick;
        long fileType;
        wxString engineNick;
        zolt::Status::Type engineType;
        wxString engineDescription;
    };
    const Case cases[] = {
        {"nothing changed", "", -1, "bob", 2, "bobby", zolt::Status::Busy, "deadline"},
        {"nick changed", "robert", -1, "robert", 2, "robert", zolt::Status::Busy, "deadline"},
        {"status changed", "", 1, "bob", 1, "bobby", zolt::Status::Available, "deadline"},
        {"unavailable chosen", "", 0, "bob", 0, "bobby", zolt::Status::Available, "deadline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeSome();
        m_engine.SetName("bobby");
        m_engine.SetStatus(zolt::Status(zolt::Status::Busy, "deadline"));
        const bool stored = RunSettings(*m_config, m_engine, [&](SettingsWindow& dialog) {
            EXPECT_EQ(dialog.m_txtNick->GetValue(), "bobby");
            EXPECT_EQ(dialog.m_chcStatus->GetSelection(), 3);
            EXPECT_EQ(dialog.m_txtDescription->GetValue(), "deadline");
            if (!c.nick.empty()) dialog.m_txtNick->SetValue(c.nick);
            if (c.statusType >= 0) dialog.m_chcStatus->SetSelection(c.statusType);
            Press(dialog, wxID_OK);
        });
        ASSERT_TRUE(stored);
        EXPECT_EQ(m_config->Read("/Global/Nick", ""), c.fileNick);
        EXPECT_EQ(m_config->ReadLong("/Status/Type", -5), c.fileType);
        EXPECT_EQ(wxString::FromUTF8(m_engine.GetName()), c.engineNick);
        EXPECT_EQ(m_engine.GetStatus().GetType(), c.engineType);
        EXPECT_EQ(m_engine.GetStatus().GetDescription(), c.engineDescription);
    }
}

// Only the port waits for the next start, and the dialog says so beside it.
TEST_F(SettingsTest, ThePortSaysItTakesEffectAfterARestart) {
    auto* dialog = new SettingsWindow(nullptr);
    auto* note = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("lblPortRestart")));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetLabelText(), "takes effect after a restart");
    EXPECT_EQ(note->GetContainingSizer(), dialog->m_txtPort->GetContainingSizer());
    guitest::DestroyNow(dialog);
}
