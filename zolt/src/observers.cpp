/*
 * Registers and unregisters observers: each overload forwards to one of two helpers on the list of
 * its own kind. Add appends without looking for the pointer, so a handler added twice is told
 * twice. Remove drops every copy of the pointer and does nothing for one never added. The lists
 * hold bare pointers and never delete them.
 */
#include "observers.h"

#include <algorithm>

namespace zolt {
namespace {

template <typename Handler>
void addTo(std::vector<Handler*>& handlers, Handler* handler) {
    handlers.push_back(handler);
}

template <typename Handler>
void removeFrom(std::vector<Handler*>& handlers, Handler* handler) {
    // The erase-remove idiom removes every match in one pass and keeps the other handlers in their
    // order.
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

}  // namespace

void Observers::Add(ConnectionHandler* handler) {
    addTo(m_connection, handler);
}
void Observers::Add(HostConnectionHandler* handler) {
    addTo(m_hostConnection, handler);
}
void Observers::Add(ConnectionDataHandler* handler) {
    addTo(m_data, handler);
}
void Observers::Add(StatusHandler* handler) {
    addTo(m_status, handler);
}
void Observers::Add(MessageHandler* handler) {
    addTo(m_message, handler);
}
void Observers::Add(CommandHandler* handler) {
    addTo(m_command, handler);
}
void Observers::Add(DeliveryHandler* handler) {
    addTo(m_delivery, handler);
}
void Observers::Remove(ConnectionHandler* handler) {
    removeFrom(m_connection, handler);
}
void Observers::Remove(HostConnectionHandler* handler) {
    removeFrom(m_hostConnection, handler);
}
void Observers::Remove(ConnectionDataHandler* handler) {
    removeFrom(m_data, handler);
}
void Observers::Remove(StatusHandler* handler) {
    removeFrom(m_status, handler);
}
void Observers::Remove(MessageHandler* handler) {
    removeFrom(m_message, handler);
}
void Observers::Remove(CommandHandler* handler) {
    removeFrom(m_command, handler);
}
void Observers::Remove(DeliveryHandler* handler) {
    removeFrom(m_delivery, handler);
}

}  // namespace zolt
