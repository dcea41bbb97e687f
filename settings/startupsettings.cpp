/*
 * Reads the port, nick, status and Other networks settings from the settings file into
 * StartupSettings. Where a value is missing or unusable, it falls back on a default or a shortened
 * value, and reports the correction to report as a "dravik: " line. ReadStartupSettings calls the
 * readers one after another, so their reports come out in that order.
 */
#include "startupsettings.h"

#include <wx/utils.h>

#include "othernetworks.h"
#include "settingstext.h"
#include "textconv.h"

namespace vemba {

namespace {

const unsigned long MaxPort = 65535;

// The entry's text without surrounding blanks; false when there is no entry.
bool ReadTrimmed(const wxConfigBase& config, const wxString& key, wxString& text) {
    // A missing key makes Read return false, so the caller uses its default without a report.
    if (!config.Read(key, &text)) {
        return false;
    }
    // Trimming both ends lets " 8000 " parse, because ToULong accepts leading blanks but rejects
    // trailing ones.
    text.Trim(true).Trim(false);
    return true;
}

unsigned short ReadPort(const wxConfigBase& config, wxMessageOutput& report) {
    wxString text;
    if (!ReadTrimmed(config, "/Global/Port", text)) {
        return DefaultPort;
    }
    // The value "0" and a failed parse both give 0, so one check covers both: "70000" exceeds
    // MaxPort, becomes 0, and DefaultPort is used.
    const unsigned long port = ParsePort(text);
    if (port == 0) {
        report.Printf(
            "dravik: Port \"%s\" in dravik.cfg is no port number from 1 to 65535; "
            "using %u\n",
            Printable(text), static_cast<unsigned>(DefaultPort));
        return DefaultPort;
    }
    return static_cast<unsigned short>(port);
}

std::string ReadNick(const wxConfigBase& config, wxMessageOutput& report) {
    wxString nick;
    // With no entry, the login name is used without a report; an entry left empty gets the same
    // name, but it is reported.
    if (!config.Read("/Global/Nick", &nick)) {
        return ToEngineName(wxGetUserName());
    }
    if (nick.empty()) {
        nick = wxGetUserName();
        report.Printf("dravik: Nick in dravik.cfg is empty; using \"%s\"\n", nick);
        return ToEngineName(nick);
    }
    const std::string whole = ToEngineText(nick);
    const std::string cut = CutEngineText(whole, MaxNickBytes);
    // A cut shorter than the whole means the nick was longer than MaxNickBytes and lost its tail.
    if (cut.size() < whole.size()) {
        report.Printf(
            "dravik: Nick in dravik.cfg has %zu bytes, more than the %zu a nick may have; "
            "only its first %zu bytes are used\n",
            whole.size(), MaxNickBytes, cut.size());
    }
    return cut;
}

zolt::Status::Type ReadStatusType(const wxConfigBase& config, wxMessageOutput& report) {
    wxString text;
    if (!ReadTrimmed(config, "/Status/Type", text)) {
        return zolt::Status::Available;
    }
    long type = 0;
    // Parsing in base 10 makes "2x" or "2.5" fail, and the range check keeps out any value between
    // other than Available and Busy.
    if (text.ToLong(&type, 10) && type >= zolt::Status::Available && type <= zolt::Status::Busy) {
        return static_cast<zolt::Status::Type>(type);
    }
    report.Printf(
        "dravik: Status Type \"%s\" in dravik.cfg is not 1, 2 or 3; using 1 "
        "(Available)\n",
        Printable(text));
    return zolt::Status::Available;
}

std::string ReadDescription(const wxConfigBase& config, wxMessageOutput& report) {
    // A missing description reads as empty text, which needs no report.
    const std::string whole = ToEngineText(config.Read("/Status/Description", wxString()));
    const std::string cut = CutEngineText(whole, MaxDescriptionBytes);
    if (cut.size() < whole.size()) {
        report.Printf(
            "dravik: Status Description in dravik.cfg has %zu bytes, more than one "
            "datagram holds; only its first %zu bytes are used\n",
            whole.size(), cut.size());
    }
    return cut;
}

}  // namespace

unsigned long ParsePort(const wxString& text) {
    // strtoul rules: leading spaces and one sign pass, anything after the digits fails.
    // A value outside the UDP port range would silently become another port later.
    unsigned long value = 0;
    if (!text.ToULong(&value, 10) || value > MaxPort) {
        return 0;
    }
    return value;
}

StartupSettings ReadStartupSettings(const wxConfigBase& config, wxMessageOutput& report) {
    StartupSettings settings;
    settings.port = ReadPort(config, report);
    settings.nick = ReadNick(config, report);
    // Read on its own line so that the status report always precedes the description's.
    const zolt::Status::Type type = ReadStatusType(config, report);
    settings.status = zolt::Status(type, ReadDescription(config, report));
    settings.otherNetworks = ReadOtherNetworks(config, report);
    return settings;
}

}  // namespace vemba
