#pragma once

#include <sys/types.h>

// Xlib's display type, declared here so that users of this header need not see Xlib's
// macros (Xlib defines Status, Bool, None, ...).
struct _XDisplay;

// The process id a top-level window carries in _NET_WM_PID; 0 when it has none.
pid_t WindowPid(_XDisplay* display, unsigned long window);
