#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zolt/commandhandler.h"
#include "zolt/connectiondatahandler.h"
#include "zolt/connectionhandler.h"
#include "zolt/deliveryhandler.h"
#include "zolt/hostconnectionhandler.h"
#include "zolt/messagehandler.h"
#include "zolt/statushandler.h"

// Observes everything an engine reports and keeps it as a list of lines such as
// "HostConnect 10.99.1.2 alice" or "Delivered 10.99.1.2 <id>", so that tests can compare whole
// sequences and wait for a line to appear. Calls arrive from the loop's thread and from senders:
// all state is guarded by m_lock.
class Recorder : public zolt::ConnectionHandler,
                 public zolt::HostConnectionHandler,
                 public zolt::ConnectionDataHandler,
                 public zolt::StatusHandler,
                 public zolt::MessageHandler,
                 public zolt::CommandHandler,
                 public zolt::DeliveryHandler {
public:
    // One whole datagram seen by a data observer.
    struct Datagram {
        zolt::HostId host;
        std::vector<unsigned char> bytes;
    };

    // Registers this recorder with every observer list of the engine.
    template <typename Engine>
    void Attach(Engine& engine) {
        engine.RegisterConnectionHandler(this);
        engine.RegisterHostConnectionHandler(this);
        engine.RegisterConnectionDataHandler(this);
        engine.RegisterStatusHandler(this);
        engine.RegisterMessageHandler(this);
        engine.RegisterCommandHandler(this);
        engine.RegisterDeliveryHandler(this);
    }

    void HandleConnect(const std::string& name) override;
    void HandleDisconnect(zolt::DisconnectionReason reason) override;
    void HandlePing(time_t now) override;
    void HandleSendError(zolt::HostId address, int error) override;
    void HandleHostConnect(zolt::HostId host, const std::string& name) override;
    void HandleHostDisconnect(zolt::HostId host, zolt::DisconnectionReason reason) override;
    void HandleHostPing(zolt::HostId host, time_t now) override;
    void HandleRecvData(zolt::HostId host, const unsigned char* data, size_t size) override;
    void HandleSendData(zolt::HostId host, const unsigned char* data, size_t size) override;
    void HandleStatus(zolt::HostId host, const zolt::Status& status) override;
    void HandleMessage(zolt::HostId host, const zolt::Message& message) override;
    void HandleCommand(zolt::HostId host, const zolt::Command& command) override;
    void HandleLineDelivered(zolt::HostId host, zolt::LineId id) override;
    void HandleLineNotDelivered(zolt::HostId host, zolt::LineId id) override;

    std::vector<std::string> Lines() const;
    // Lines that start with prefix, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    size_t Count(const std::string& line) const;
    std::vector<Datagram> Sent() const;
    std::vector<Datagram> Received() const;
    void Clear();

    // Waits until line has been seen at least times times; false when timeout passes first.
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout, size_t times = 1);
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    void Add(const std::string& line);
    size_t version() const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;  // guarded by m_lock
    size_t m_version = 0;              // changes with every line; guarded by m_lock
    std::vector<Datagram> m_sent;      // guarded by m_lock
    std::vector<Datagram> m_received;  // guarded by m_lock
};

// "a.b.c.d" of a host, for building expected lines.
std::string Ip(zolt::HostId host);
