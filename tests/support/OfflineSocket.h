#pragma once

#include "WowSocket.h"

#include <utility>

// Asks for the socket built next to come without its transport; a base of OfflineSocket placed
// before the socket, so that it runs first.
struct OfflineSocketRequest
{
    OfflineSocketRequest() { WowSocket::buildNextWithoutTransport(); }
};

// A protocol socket built without its TCP transport: framing, deciphering, dispatch and sends
// run exactly as in the program, but no byte reaches the network and no TCP thread is ever
// started, so fuzz targets and benchmarks can build one per input. They feed it through the seam
// the TCP thread uses.
template<class Socket>
class OfflineSocket : private OfflineSocketRequest, public Socket
{
public:
    template<class... Args>
    explicit OfflineSocket(Args &&...args)
        : OfflineSocketRequest()
        , Socket(std::forward<Args>(args)...)
    { }
};
