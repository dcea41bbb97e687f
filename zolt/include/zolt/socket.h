#pragma once

// The UDP socket layer: address, socket and the exception every failing call throws.
#include "zolt/sockaddr.h"
#include "zolt/sockexception.h"
#include "zolt/sockudp.h"
