/*
 * Parses a text log of bus traffic into messages and answers questions about it: Notify calls with
 * the ids returned for them, the ids CloseNotification was given, ActionInvoked signals, and how
 * often a member was called. Every query calls read, which reloads the file from the byte offset
 * m_start, so traffic written after construction is seen without any refresh, and Skip moves
 * m_start to the current end of the file. read turns each unindented line into a Message header
 * and each indented line into a Value, nesting values by their opening and closing bracket lines.
 * The queries then filter messages by kind and member, and Notifies pairs each call with its reply
 * through replyTo.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

// What scripts/with-notifications.sh records of the notification service's traffic (the
// text dbus-monitor writes), read back: the calls made to the service, its replies and its
// signals. Only what was written after the last Skip() counts.
class NotificationRecord {
public:
    // Filled from Notify arguments 0, 1, 3, 4, 5 and 6 in that order; argument 2 is not kept.
    struct NotifyCall {
        std::string appName;
        uint32_t replacesId = 0;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;          // key, label, key, label...
        std::map<std::string, std::string> hints;  // name: value as printed (empty for a struct)
        uint32_t id = 0;                           // the service's answer; 0 until that is recorded
    };

    // The path is only stored here; the file is opened anew by every query.
    explicit NotificationRecord(std::string path) : m_path(std::move(path)) {}

    // What is recorded so far is not looked at again.
    void Skip() { m_start = fileText().size(); }

    // Only method calls named Notify with at least seven arguments count. std::stoul throws if the
    // replaces-id text is not a number. Callers poll until every id is nonzero, because the reply
    // may be written after the call.
    std::vector<NotifyCall> Notifies() const {
        const std::vector<Message> messages = read();
        std::vector<NotifyCall> calls;
        for (const Message& m : messages) {
            if (m.kind != "method call" || m.member != "Notify" || m.args.size() < 7) continue;
            NotifyCall call;
            call.appName = m.args[0].text;
            call.replacesId = static_cast<uint32_t>(std::stoul(m.args[1].text));
            call.summary = m.args[3].text;
            call.body = m.args[4].text;
            for (const Value& action : m.args[5].items) call.actions.push_back(action.text);
            // Each hint is a two-item container holding a key and a value; entries of any other
            // shape are skipped.
            for (const Value& entry : m.args[6].items) {
                if (entry.items.size() == 2) call.hints[entry.items[0].text] = entry.items[1].text;
            }
            // The id stays 0 when no reply is found or the reply has no arguments.
            const Message* reply = replyTo(messages, m);
            if (reply && !reply->args.empty()) {
                call.id = static_cast<uint32_t>(std::stoul(reply->args[0].text));
            }
            calls.push_back(call);
        }
        return calls;
    }

    // The ids that CloseNotification was asked to close.
    std::vector<uint32_t> Closes() const { return idsOf("method call", "CloseNotification"); }

    // The ActionInvoked signals: notification id and action key.
    std::vector<std::pair<uint32_t, std::string>> ActionsInvoked() const {
        std::vector<std::pair<uint32_t, std::string>> invoked;
        for (const Message& m : read()) {
            // Only signals with exactly two arguments, the id and the action key, are taken.
            if (m.kind == "signal" && m.member == "ActionInvoked" && m.args.size() == 2) {
                invoked.emplace_back(static_cast<uint32_t>(std::stoul(m.args[0].text)),
                                     m.args[1].text);
            }
        }
        return invoked;
    }

    // How many times member was called (any caller).
    size_t Calls(const std::string& member) const {
        size_t count = 0;
        // The bool adds 1 for each match and 0 otherwise.
        for (const Message& m : read()) count += m.kind == "method call" && m.member == member;
        return count;
    }

private:
    // One printed value: a string's or number's text, or a container's items.
    struct Value {
        // Leaves fill text; containers fill items and keep their text empty.
        std::string text;
        std::vector<Value> items;
    };

    struct Message {
        std::string kind;  // "method call", "method return", "signal", "error"
        std::string member;
        std::string sender;
        std::string destination;
        // Both serials are 0 when the header lacks the field, as a signal lacks reply_serial.
        unsigned long serial = 0;
        unsigned long replySerial = 0;
        std::vector<Value> args;
    };

    std::string fileText() const {
        // Opened in binary mode so that the text size equals the byte count that Skip stores in
        // m_start.
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string field(const std::string& header, const char* name) {
        // The "(^| )" anchor keeps names from matching inside longer ones: in "x serial=12
        // reply_serial=7; y", the name serial gives "12" and not "7", and the value stops at the
        // space or semicolon.
        const std::regex pattern(std::string("(^| )") + name + "=([^ ;]+)");
        std::smatch match;
        return std::regex_search(header, match, pattern) ? match[2].str() : std::string();
    }

    static unsigned long number(const std::string& text) {
        // An absent field gives 0 instead of letting std::stoul throw on an empty string.
        return text.empty() ? 0 : std::stoul(text);
    }

    static bool startsWith(const std::string& text, const char* prefix) {
        // With a start position of 0, rfind only tests a match at the front of text.
        return text.rfind(prefix, 0) == 0;
    }

    static Message header(const std::string& line) {
        Message m;
        // The four kinds have no common full prefix, so at most one matches; an unknown line keeps
        // an empty kind, and no query matches that.
        for (const char* kind : {"method call", "method return", "signal", "error"}) {
            if (startsWith(line, kind)) m.kind = kind;
        }
        m.member = field(line, "member");
        m.sender = field(line, "sender");
        m.destination = field(line, "destination");
        m.serial = number(field(line, "serial"));
        m.replySerial = number(field(line, "reply_serial"));
        return m;
    }

    // "string "x"" gives x, "uint32 7" gives 7; a variant's value stands for the variant.
    static std::string leafText(std::string item) {
        if (startsWith(item, "variant")) {
            // "variant" is 7 characters; cutting it and the spaces after it turns "variant
            // uint32 7" into "uint32 7".
            item = item.substr(7);
            item.erase(0, item.find_first_not_of(' '));
        }
        const size_t quote = item.find('"');
        // The text runs from the first quote to the last, so string "say "hi"" gives say "hi".
        if (quote != std::string::npos) return item.substr(quote + 1, item.rfind('"') - quote - 1);
        const size_t space = item.rfind(' ');
        return space == std::string::npos ? item : item.substr(space + 1);
    }

    std::vector<Message> read() const {
        std::istringstream lines(fileText().substr(m_start));
        std::vector<Message> messages;
        std::vector<Value*> open;  // the containers being filled, innermost last
        std::string line;
        while (std::getline(lines, line)) {
            // Any line not starting with a space opens a new message, and clearing open keeps
            // containers from spanning messages.
            if (!line.empty() && line[0] != ' ') {
                messages.push_back(header(line));
                open.clear();
                continue;
            }
            // Indented lines before the first header, such as the tail of a message cut by Skip's
            // offset, are dropped.
            if (messages.empty()) continue;
            const std::string item =
                line.substr(std::min(line.find_first_not_of(' '), line.size()));
            if (item == "]" || item == ")" || item == "}") {
                // A closing line with nothing open is ignored.
                if (!open.empty()) open.pop_back();
                continue;
            }
            std::vector<Value>& siblings = open.empty() ? messages.back().args : open.back()->items;
            const char last = item.empty() ? '\0' : item.back();
            if (last == '[' || last == '(' || last == '{') {
                siblings.push_back(Value{});
                // The stored pointer stays valid because, while a container is open, only its own
                // items grow; its siblings vector grows again only after it is popped.
                open.push_back(&siblings.back());
            } else {
                siblings.push_back(Value{leafText(item), {}});
            }
        }
        return messages;
    }

    static const Message* replyTo(const std::vector<Message>& messages, const Message& call) {
        for (const Message& m : messages) {
            // Serials are counted per connection, so a reply matches both the call's serial and
            // the caller as its destination.
            if (m.kind == "method return" && m.replySerial == call.serial &&
                m.destination == call.sender) {
                return &m;
            }
        }
        return nullptr;
    }

    std::vector<uint32_t> idsOf(const char* kind, const char* member) const {
        std::vector<uint32_t> ids;
        for (const Message& m : read()) {
            if (m.kind == kind && m.member == member && !m.args.empty()) {
                // std::stoul throws if the first argument is not a number.
                ids.push_back(static_cast<uint32_t>(std::stoul(m.args[0].text)));
            }
        }
        return ids;
    }

    std::string m_path;
    // A byte offset into the file; 0 reads everything.
    size_t m_start = 0;
};

}  // namespace guitest
