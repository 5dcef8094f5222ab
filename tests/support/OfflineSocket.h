#pragma once

#include <utility>

// A protocol socket whose transport is stopped as soon as it exists: framing, deciphering,
// dispatch and sends run exactly as in the program, but no byte reaches the network and no TCP
// thread stays behind. Fuzz targets and benchmarks feed it through the seam the TCP thread uses.
template<class Socket>
class OfflineSocket : public Socket
{
public:
    template<class... Args>
    explicit OfflineSocket(Args &&...args)
        : Socket(std::forward<Args>(args)...)
    {
        this->stopTransport();
    }
};
