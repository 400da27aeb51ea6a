/*
 * Binds a loopback TCP socket without ever listening on it, so the port stays taken and
 * connections to FPort are refused while the object lives.
 */
#include "tests/common/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veltrixtest {

TClosedPort::TClosedPort() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0 from the value-initialisation, so bind lets the kernel pick a free port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 ||
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved first because close may change it.
        const int error = errno;
        if (FSocket >= 0)
            ::close(FSocket);
        throw std::runtime_error(std::string("cannot bind a loopback port: ") +
                                 std::strerror(error));
    }
    FPort = ntohs(address.sin_port);
}

TClosedPort::~TClosedPort() {
    ::close(FSocket);
}

} // namespace veltrixtest
