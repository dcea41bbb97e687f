#pragma once

#include <wx/confbase.h>

namespace vemba {

class ChatHistory;
class DatagramTap;
class EngineEvents;
class LineSender;
class NetworkProbe;
class OwnPeer;

// The long-lived objects the windows work with, each engine part behind the narrow interface
// a window needs. The application object makes and owns them (EngineAdapter) and hands them
// to the main window, which hands them on; they outlive every window.
struct Services {
    OwnPeer& self;           // the connection, the own nick and status
    EngineEvents& events;    // the engine's events, in batches, to the main window
    LineSender& lines;       // the chats' lines
    DatagramTap& datagrams;  // the protocol monitor's datagrams
    NetworkProbe& network;   // what the Network window shows
    wxConfigBase& settings;
    ChatHistory& history;
};

}  // namespace vemba
