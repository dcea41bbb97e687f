#include "endtoend.h"

#include <unistd.h>

#include <regex>
#include <thread>

#include "conversationline.h"
#include "literal.h"
#include "zolt/defs.h"

namespace {

using namespace std::chrono_literals;

// Rows of the contact list: 16 pixels plus 2 pixels of margin above and below.
const int kRowHeight = 20;

bool IsWhite(uint32_t pixel) {
    return pixel == 0xFFFFFF;
}

// The first pixel row of the contact list in a picture of the main window, or -1: the list
// fills the window under the menu bar and has a white background. Valid while no row is
// selected (a selected row has another background).
int FindListTop(const XSession::Image& image) {
    for (int y = 0; y + 8 < image.height; ++y) {
        bool white = true;
        for (int dy = 0; dy < 8 && white; ++dy) {
            white = IsWhite(image.At(1, y + dy)) && IsWhite(image.At(2, y + dy));
        }
        if (white) {
            return y;
        }
    }
    return -1;
}

// True when the row of a list starting at top shows ink right of the icon column (its
// nickname).
bool RowHasInk(const XSession::Image& image, int top, int row) {
    const int y0 = top + row * kRowHeight + 2;
    for (int y = y0; y < y0 + 16 && y < image.height; ++y) {
        for (int x = 24; x < 60 && x < image.width; ++x) {
            if ((image.At(x, y) & 0xFF) < 0x80) {
                return true;
            }
        }
    }
    return false;
}

// The chat window's input field is the lowest white area of its left edge (the buttons
// under it have the window's grey), looked for along this column.
const int kInputColumn = 20;

// The middle pixel row of the chat window's input field in a picture of the window, or -1.
int InputRow(const XSession::Image& image) {
    if (image.width <= kInputColumn) {
        return -1;
    }
    int bottom = -1;
    for (int y = image.height - 1; y >= 0; --y) {
        const bool white = IsWhite(image.At(kInputColumn, y));
        if (white && bottom < 0) {
            bottom = y;
        } else if (!white && bottom >= 0) {
            if (bottom - y > 10) {
                return (y + bottom) / 2;
            }
            bottom = -1;
        }
    }
    return -1;
}

// Where the nickname in a row of a list starting at top ends: the last ink column of the
// first run of text right of the icon column (the address, right-aligned, is far from it),
// or -1.
int RowInkRight(const XSession::Image& image, int top, int row) {
    const int y0 = top + row * kRowHeight + 2;
    const int gapAfterText = 12;  // blank columns; a space between words is narrower
    int last = -1;
    for (int x = 24; x < image.width && (last < 0 || x - last <= gapAfterText); ++x) {
        for (int y = y0; y < y0 + 16 && y < image.height; ++y) {
            if ((image.At(x, y) & 0xFF) < 0x80) {
                last = x;
                break;
            }
        }
    }
    return last;
}

// Where the tests put windows, so that none covers another (the pixels of a covered window
// cannot be read): each program's main window in a row along the top left, the chat windows
// of the first two programs to the right of them, one program's above the other's.
const int kMainLeft = 20;
const int kMainTop = 40;
const int kMainStep = 230;
const int kChatLeft = 500;
const int kChatStep = 40;
const int kChatRowOfPrograms = 480;

}  // namespace

std::string EndToEnd::NewHome(const std::string& tag) {
    m_homes.push_back(std::make_unique<TempDir>(tag));
    return m_homes.back()->Path();
}

std::unique_ptr<PeerProcess> EndToEnd::StartPeer(int ns, const std::string& name,
                                                 unsigned short port,
                                                 const std::vector<std::string>& extra) {
    auto peer = std::make_unique<PeerProcess>(ZOLT_PEER_PROGRAM, Ns(ns), name, port, extra);
    EXPECT_TRUE(peer->WaitLine("READY", 5s)) << peer->Transcript();
    return peer;
}

std::unique_ptr<DravikProcess> EndToEnd::StartDravik(int ns, const std::string& home) {
    m_slots.emplace(home, static_cast<int>(m_slots.size()));
    return std::make_unique<DravikProcess>(DRAVIK_PROGRAM, Ns(ns), home);
}

std::unique_ptr<DravikProcess> EndToEnd::StartListed(int ns, const std::string& nick,
                                                     PeerProcess& peer,
                                                     const std::string& extraConfig) {
    const std::string home = NewHome(nick);
    DravikProcess::WriteConfig(home, nick);
    DravikProcess::AppendConfig(home, extraConfig);
    const size_t from = peer.LineCount();
    auto program = StartDravik(ns, home);
    EXPECT_TRUE(peer.WaitLine("HOST_CONNECT " + Literal(Ip(ns)) + " " + nick, 15s, from))
        << nick << " never announced itself\n"
        << peer.Transcript() << program->Output();
    MainWindow(*program);
    return program;
}

int EndToEnd::Slot(const DravikProcess& program) const {
    const auto slot = m_slots.find(program.Home());
    return slot == m_slots.end() ? 0 : slot->second;
}

unsigned long EndToEnd::MainWindow(DravikProcess& program) {
    const unsigned long window = m_x->WaitFor("dravik", program.Pid(), 15s);
    EXPECT_NE(window, 0u) << "no main window\n" << program.Output();
    if (window != 0 && m_placed.insert(window).second) {
        EXPECT_TRUE(m_x->Move(window, kMainLeft + kMainStep * Slot(program), kMainTop));
    }
    return window;
}

unsigned long EndToEnd::ChatWindow(DravikProcess& program, const std::string& peerNick, int place) {
    const unsigned long chat = m_x->WaitFor("Chat - " + peerNick, program.Pid(), 15s);
    if (chat != 0 && m_placed.insert(chat).second) {
        const int top = kMainTop + kChatRowOfPrograms * Slot(program);
        EXPECT_TRUE(m_x->Move(chat, kChatLeft + kChatStep * place, top + kChatStep * place));
    }
    return chat;
}

int EndToEnd::ListTop(unsigned long mainWindow, const XSession::Image& image) {
    const auto known = m_listTops.find(mainWindow);
    return known == m_listTops.end() ? FindListTop(image) : known->second;
}

bool EndToEnd::RowShown(unsigned long mainWindow, int row) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    do {
        const XSession::Image image = m_x->Grab(mainWindow);
        const int top = ListTop(mainWindow, image);
        if (top >= 0 && RowHasInk(image, top, row)) {
            m_listTops[mainWindow] = top;
            return true;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

unsigned long EndToEnd::OpenChat(DravikProcess& program, int row, const std::string& peerNick) {
    const unsigned long main = MainWindow(program);
    EXPECT_TRUE(m_x->Activate(main));
    if (!RowShown(main, row)) {
        const std::string shot = "/tmp/dravik-e2e-main-" + std::to_string(getpid()) + ".ppm";
        m_x->Save(main, shot);
        ADD_FAILURE() << "row " << row << " never drawn; the main window: " << shot
                      << "\nwindows, bottom first:\n"
                      << m_x->Describe() << "program output:\n"
                      << program.Output();
    }
    const int top = ListTop(main, m_x->Grab(main));
    EXPECT_GE(top, 0) << "contact list not found in the main window";
    m_x->DoubleClick(main, 40, top + row * kRowHeight + kRowHeight / 2);
    const unsigned long chat = ChatWindow(program, peerNick, row);
    EXPECT_NE(chat, 0u) << "double click on row " << row << " opened no \"Chat - " << peerNick
                        << "\"";
    return chat;
}

int EndToEnd::RowInkEnd(DravikProcess& program, int row) {
    const unsigned long main = MainWindow(program);
    if (!RowShown(main, row)) {
        return -1;
    }
    const XSession::Image image = m_x->Grab(main);
    return RowInkRight(image, ListTop(main, image), row);
}

std::vector<uint32_t> EndToEnd::RowIcon(DravikProcess& program, int row) {
    const unsigned long main = MainWindow(program);
    if (!RowShown(main, row)) return {};
    const XSession::Image image = m_x->Grab(main);
    // The status icon: 16 by 16 pixels at the row's left.
    const int y0 = ListTop(main, image) + row * kRowHeight;
    std::vector<uint32_t> icon;
    for (int y = y0; y < y0 + 16 && y < image.height; ++y) {
        for (int x = 4; x < 20 && x < image.width; ++x) icon.push_back(image.At(x, y));
    }
    return icon;
}

void EndToEnd::FocusInput(unsigned long chat) {
    ASSERT_TRUE(m_x->Activate(chat));
    int y = -1;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while ((y = InputRow(m_x->Grab(chat))) < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(y, 0) << "no input field in the chat window";
    ASSERT_TRUE(m_x->Click(chat, kInputColumn, y));
}

void EndToEnd::TypeLine(unsigned long chat, const std::string& text) {
    FocusInput(chat);
    ASSERT_TRUE(m_x->Type(text));
    ASSERT_TRUE(m_x->Key("Return"));
}

void EndToEnd::PasteLine(unsigned long chat, const std::string& text) {
    ASSERT_TRUE(m_x->SetClipboard(text));
    FocusInput(chat);
    ASSERT_TRUE(m_x->Key("ctrl+v"));
    ASSERT_TRUE(m_x->Key("Return"));
}

std::string EndToEnd::Conversation(unsigned long chat) {
    return m_x->CopyTextAt(chat, 20, 15);
}

bool EndToEnd::ShowsLine(unsigned long chat, const std::string& label, const std::string& text,
                         std::string* seen, const std::optional<std::string>& mark,
                         std::chrono::milliseconds timeout) {
    const std::string end = mark ? Literal(*mark)
                                 : "(" + Literal(ConversationLine::kSent) + "|" +
                                       Literal(ConversationLine::kDelivered) + "|" +
                                       Literal(ConversationLine::kNotDelivered) + ")?";
    const std::regex line("(^|\n)[^\n]* " + Literal(label) + ": " + Literal(text) + end + "\n");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string content;
    for (;;) {
        content = Conversation(chat);
        if (std::regex_search(content, line)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    if (seen != nullptr) {
        *seen = content;
    }
    return false;
}
