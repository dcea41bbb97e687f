#pragma once

#include <string>

#include "zolt/client.h"

// The engine with its loop steps opened up, so that tests can feed datagrams and run the
// keep-alive step directly.
class TestClient : public zolt::Client {
public:
    using zolt::Client::Client;

    using zolt::Client::handleRecvData;
    using zolt::Client::hostList;
    using zolt::Client::now;
    using zolt::Client::processPing;
    using zolt::Client::recv;
    using zolt::Client::socketDescriptor;
};
