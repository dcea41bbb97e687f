/*
 * Keeps one vector per observer interface and fans engine events out to them. Add and Remove pick
 * their list by overloading on the argument type. Notify picks its list through the private list
 * overloads, so one template serves every kind.
 */
#pragma once

#include <vector>

#include "zolt/commandhandler.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/connectionhandler.h"
#include "zolt/deliveryhandler.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/messagehandler.h"
#include "zolt/statushandler.h"

namespace zolt {

// Everyone the engine reports to, one list per kind of observer, in registration order.
// Changed only while no run is open; read by the loop during a run.
class Observers {
public:
    void Add(ConnectionHandler* handler);
    void Add(HostConnectionHandler* handler);
    void Add(ConnectionDataHandler* handler);
    void Add(StatusHandler* handler);
    void Add(MessageHandler* handler);
    void Add(CommandHandler* handler);
    void Add(DeliveryHandler* handler);
    void Remove(ConnectionHandler* handler);
    void Remove(HostConnectionHandler* handler);
    void Remove(ConnectionDataHandler* handler);
    void Remove(StatusHandler* handler);
    void Remove(MessageHandler* handler);
    void Remove(CommandHandler* handler);
    void Remove(DeliveryHandler* handler);

    // Calls one observer operation on every observer of its kind.
    template <typename Handler, typename... Params, typename... Args>
    void Notify(void (Handler::*operation)(Params...), const Args&... args) const {
        // The null pointer only carries the type, so overload resolution picks the list at compile
        // time; a Handler with no list overload does not compile. Every observer gets the same
        // args, converted to Params at each call.
        for (Handler* handler : list(static_cast<Handler*>(nullptr))) {
            (handler->*operation)(args...);
        }
    }

private:
    // The unnamed parameter is never read; only its type matters.
    const std::vector<ConnectionHandler*>& list(ConnectionHandler*) const { return m_connection; }
    const std::vector<HostConnectionHandler*>& list(HostConnectionHandler*) const {
        return m_hostConnection;
    }
    const std::vector<ConnectionDataHandler*>& list(ConnectionDataHandler*) const { return m_data; }
    const std::vector<StatusHandler*>& list(StatusHandler*) const { return m_status; }
    const std::vector<MessageHandler*>& list(MessageHandler*) const { return m_message; }
    const std::vector<CommandHandler*>& list(CommandHandler*) const { return m_command; }
    const std::vector<DeliveryHandler*>& list(DeliveryHandler*) const { return m_delivery; }

    // Each vector is in Add order, and a pointer may appear in it more than once.
    std::vector<ConnectionHandler*> m_connection;
    std::vector<HostConnectionHandler*> m_hostConnection;
    std::vector<ConnectionDataHandler*> m_data;
    std::vector<StatusHandler*> m_status;
    std::vector<MessageHandler*> m_message;
    std::vector<CommandHandler*> m_command;
    std::vector<DeliveryHandler*> m_delivery;
};

}  // namespace zolt
