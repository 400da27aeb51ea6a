#include "tests/common/Firebird.h"

#include "tests/common/LoopbackPort.h"

#include <sys/socket.h>
#include <unistd.h>

namespace veltrixtest {

bool ServerAcceptsConnections() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const sockaddr_in address = LoopbackAddress(3050);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    // Any failure, a refused connect included, gives false; nothing is sent, and the socket is
    // closed either way.
    return ok;
}

} // namespace veltrixtest
