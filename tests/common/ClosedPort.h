// A port on 127.0.0.1 that refuses every connection for as long as this object lives: a socket
// is bound to it but never listens, so no other test or program can take the port meanwhile, as
// one could take a port that was merely free a moment ago.
#pragma once

namespace veltrixtest {

class TClosedPort {
public:
    TClosedPort();
    ~TClosedPort();
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

} // namespace veltrixtest
