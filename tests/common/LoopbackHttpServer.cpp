/*
 * Serves canned HTTP answers on a loopback port from one background thread. Answer stores a
 * response per path under FLock. Serve accepts one connection at a time, reads the request head,
 * looks the target up (noting it for RequestedPaths), sends the head, may stall, then streams a
 * generated body and half-closes. The thread ends when the destructor sets FStopping, after
 * MaxRequests connections, or once Lifetime has passed since it started.
 */
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace veltrixtest {

namespace {

constexpr size_t MaxRequestHead = 64 * 1024;
constexpr int RequestReadTimeoutMs = 5000;
// Serve rechecks FStopping and the deadline at least this often while no client connects.
constexpr int AcceptPollMs = 50;
constexpr size_t GeneratedChunk = 1024 * 1024;

const char GeneratedPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
// Because 64 divides the chunk size, each chunk sent again starts at pattern index 0, so body byte
// 1048581 is GeneratedPattern[5], the same as GeneratedByte(1048581).
static_assert(sizeof(GeneratedPattern) - 1 == 64, "the pattern period divides the chunk size");

bool SendAll(int socket, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a client that already closed into an EPIPE error here instead of a
        // SIGPIPE that would end the test process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads up to the blank line that ends the request head; empty when none came in time.
std::string ReadRequestHead(int socket) {
    std::string head;
    char buffer[4096];
    // A head past MaxRequestHead stops the reading, and what came so far is still parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < MaxRequestHead) {
        pollfd waiting{socket, POLLIN, 0};
        // A silent client (5 s) or a failed poll gives an empty head, so the connection is closed
        // without any answer.
        if (::poll(&waiting, 1, RequestReadTimeoutMs) <= 0)
            return {};
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        head.append(buffer, static_cast<size_t>(got));
    }
    return head;
}

// "GET /a/b.vnp HTTP/1.1" -> "/a/b.vnp"
std::string RequestTarget(const std::string& head) {
    // The target is what lies between the first two spaces; "GET /x" with no second space gives
    // "/x", and a head with no space gives "".
    const size_t start = head.find(' ');
    if (start == std::string::npos)
        return {};
    const size_t end = head.find(' ', start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string HeadFor(const std::string& statusLine, uint64_t contentLength,
                    const std::string& extraHeaders = "") {
    // Connection: close matches the single request each connection gets. Each line of
    // `extraHeaders` must end in "\r\n" itself, as the last "\r\n" here ends the head.
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
}

// A proxy named by the environment must not stand between a test and its loopback server.
void BypassProxiesForLoopback() {
    // Both spellings are set, as clients differ in which they read; an existing list keeps its
    // entries and gains 127.0.0.1.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* current = std::getenv(name);
        if (current == nullptr || *current == '\0')
            ::setenv(name, "127.0.0.1", 1);
        else if (std::string(current).find("127.0.0.1") == std::string::npos)
            ::setenv(name, (std::string(current) + ",127.0.0.1").c_str(), 1);
    }
}

} // namespace

char GeneratedByte(uint64_t offset) {
    return GeneratedPattern[offset % 64];
}

TCannedResponse CannedResponse(const std::string& statusLine, const std::string& body,
                               const std::string& extraHeaders) {
    return {HeadFor(statusLine, body.size(), extraHeaders) + body, 0, {}};
}

TCannedResponse CutShortResponse(const std::string& statusLine, const std::string& body,
                                 uint64_t declaredLength) {
    // With a body of 10 bytes declared as 100, the client gets 10 and then end of stream.
    return {HeadFor(statusLine, declaredLength) + body, 0, {}};
}

TCannedResponse ClosedBeforeStatusLine() {
    // An empty head sends nothing and has no generated body, so HandleConnection half-closes at
    // once and the client sees no status line.
    return {};
}

TCannedResponse StallingResponse(const std::string& statusLine, uint64_t bodySize,
                                 std::chrono::milliseconds stall) {
    return {HeadFor(statusLine, bodySize), bodySize, stall};
}

TCannedResponse GeneratedResponse(const std::string& statusLine, uint64_t size) {
    return {HeadFor(statusLine, size), size, {}};
}

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(Limits{}) {}

LoopbackHttpServer::LoopbackHttpServer(Limits limits) : FLimits(limits) {
    BypassProxiesForLoopback();
    const TLoopbackBinding binding = BindLoopbackPort();
    FListener = binding.Socket;
    FPort = binding.Port;
    if (::listen(FListener, 16) != 0) {
        ::close(FListener);
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    }
    // The thread starts last, once FListener and FPort are set.
    FThread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    FStopping = true;
    // Joined before the listener is closed, so Serve never polls a closed descriptor.
    FThread.join();
    ::close(FListener);
}

std::string LoopbackHttpServer::BaseAddress() const {
    return "http://127.0.0.1:" + std::to_string(FPort) + "/";
}

void LoopbackHttpServer::Answer(const std::string& path, TCannedResponse response) {
    std::lock_guard lock(FLock);
    FAnswers[path] = std::move(response);
}

std::vector<std::string> LoopbackHttpServer::RequestedPaths() const {
    std::lock_guard lock(FLock);
    return FRequested;
}

TCannedResponse LoopbackHttpServer::ResponseFor(const std::string& path) {
    std::lock_guard lock(FLock);
    // Every target is recorded, unanswered ones too, in arrival order.
    FRequested.push_back(path);
    const auto found = FAnswers.find(path);
    if (found == FAnswers.end())
        return CannedResponse("404 Not Found", "<html>not here</html>");
    // Returned as a copy, so the response stays usable after the lock is released.
    return found->second;
}

void LoopbackHttpServer::Serve() {
    const auto deadline = std::chrono::steady_clock::now() + FLimits.Lifetime;
    int served = 0;
    while (!FStopping && served < FLimits.MaxRequests &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{FListener, POLLIN, 0};
        if (::poll(&waiting, 1, AcceptPollMs) <= 0)
            continue;
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept does not count toward MaxRequests; a connection whose head never came
        // does.
        if (connection < 0)
            continue;
        HandleConnection(connection);
        ::close(connection);
        ++served;
    }
}

void LoopbackHttpServer::HandleConnection(int connection) {
    const std::string head = ReadRequestHead(connection);
    if (head.empty())
        return;
    const TCannedResponse response = ResponseFor(RequestTarget(head));
    if (!SendAll(connection, response.Head.data(), response.Head.size()))
        return;
    const auto stallEnd = std::chrono::steady_clock::now() + response.StallAfterHead;
    // The stall is slept in 10 ms steps so a destructor is not held for the whole stall.
    while (!FStopping && std::chrono::steady_clock::now() < stallEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Shutting the write side lets the client see the end of the body; Serve closes the descriptor
    // afterwards.
    if (FStopping || response.GeneratedBodySize == 0) {
        ::shutdown(connection, SHUT_WR);
        return;
    }
    std::string chunk(GeneratedChunk, '\0');
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = GeneratedByte(i);
    for (uint64_t left = response.GeneratedBodySize; left > 0 && !FStopping;) {
        // A body of 2.5 MiB goes out as 1 MiB, 1 MiB and 0.5 MiB, the last a prefix of the chunk.
        const size_t piece = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (!SendAll(connection, chunk.data(), piece))
            return;
        left -= piece;
    }
    ::shutdown(connection, SHUT_WR);
}

} // namespace veltrixtest
