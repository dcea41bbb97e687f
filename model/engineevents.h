#pragma once

#include "pendingevents.h"

class wxEvtHandler;

namespace vemba {

// The engine's events as the main window takes them: it is woken by one EVT_ZOLT_PENDING
// while events wait, and then takes all of them at once.
class EngineEvents {
public:
    virtual ~EngineEvents() = default;

    // Where the wake-ups go; null: nowhere, and no events are kept.
    virtual void SetEvtHandler(wxEvtHandler* handler) = 0;
    // Has handler process each waiting event in the engine's order; returns what did not fit
    // in the batch. GUI thread.
    virtual PendingEvents::Batch DeliverPending(wxEvtHandler& handler) = 0;
};

}  // namespace vemba
