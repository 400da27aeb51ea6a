// Ports on 127.0.0.1 for the tests' own servers and for addresses that must find nobody there.
#pragma once

#include <netinet/in.h>

namespace veltrixtest {

// The address of `port` on 127.0.0.1 (0: let the system pick one at bind).
sockaddr_in LoopbackAddress(int port);

// A TCP socket bound to a port of 127.0.0.1 that the system picked, not yet listening; the caller
// owns the socket. Throws std::runtime_error when no port can be bound.
struct TLoopbackBinding {
    int Socket = -1;
    int Port = 0;
};
TLoopbackBinding BindLoopbackPort();

// A port on 127.0.0.1 that refuses every connection for as long as this object lives: a socket
// is bound to it but never listens, so no other test or program can take the port meanwhile, as
// one could take a port that was merely free a moment ago.
class TClosedPort {
public:
    TClosedPort() : FBinding(BindLoopbackPort()) {}
    ~TClosedPort();
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    int Port() const { return FBinding.Port; }

private:
    TLoopbackBinding FBinding;
};

} // namespace veltrixtest
