/*
 * Picks and binds loopback ports for the tests. BindLoopbackPort binds port 0 so the system
 * chooses one, then reads the chosen port back; TClosedPort holds such a socket until it goes.
 */
#include "tests/common/LoopbackPort.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veltrixtest {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

TLoopbackBinding BindLoopbackPort() {
    TLoopbackBinding binding;
    binding.Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (binding.Socket < 0 ||
        ::bind(binding.Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(binding.Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved first, since close could overwrite it.
        const int error = errno;
        if (binding.Socket >= 0)
            ::close(binding.Socket);
        throw std::runtime_error(std::string("cannot bind a port of 127.0.0.1: ") +
                                 std::strerror(error));
    }
    binding.Port = ntohs(address.sin_port);
    return binding;
}

TClosedPort::~TClosedPort() {
    ::close(FBinding.Socket);
}

} // namespace veltrixtest
