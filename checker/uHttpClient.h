// The checker's HTTP client: one GET at a time over libcurl, with the body streamed into a sink.
// The caller decides success from what arrived: whether the whole response came, and the reason
// phrase of its status line exactly as the server wrote it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class TReplacingFile;
} // namespace platform

namespace checker {

// What arrived for one request.
struct THttpResponse {
    // True when the status line, the headers and the whole body arrived.
    bool Complete = false;
    // The reason phrase of the status line as sent ("OK", "Ok", "Not Found"); empty when no
    // status line arrived.
    std::string ResultString;
    // The status code of the status line; 0 when none arrived. The checker never decides by it.
    int ResultCode = 0;
};

// A request succeeds for the checker when a complete response arrived and its reason phrase is
// exactly "OK", letter case counting; the status code plays no part.
bool RequestSucceeded(const THttpResponse& response);

// Where a response body goes. The client calls Begin once the headers of the final response are
// in, before the first body byte (and also for an empty body), then Write for each piece.
// Either may throw; the transfer is then abandoned and the exception reaches the caller of Get.
class THttpSink {
public:
    virtual ~THttpSink() = default;
    virtual void Begin(const THttpResponse& head) {}
    virtual void Write(const char* data, size_t size) = 0;
};

// A body beyond what its sink takes in memory.
class EBodyTooLarge : public std::exception {
public:
    const char* what() const noexcept override { return "response body too large"; }
};

// Collects the body in memory (listing pages, small documents), at most `limit` bytes: a body
// that goes beyond raises EBodyTooLarge, which abandons the transfer.
class TStringSink : public THttpSink {
public:
    explicit TStringSink(size_t limit = std::string().max_size()) : FLimit(limit) {}
    void Write(const char* data, size_t size) override {
        if (size > FLimit - FData.size())
            throw EBodyTooLarge();
        FData.append(data, size);
    }
    const std::string& Data() const { return FData; }

private:
    size_t FLimit;
    std::string FData;
};

// Streams the body of an "OK" response into a replacement of a file (see TReplacingFile); the
// body of any other response is dropped. The file takes the target's place only on Commit, so a
// failed or cut-short transfer never leaves a half-written file under the target's name.
class TFileBodySink : public THttpSink {
public:
    // `target` is a Windows path. Its replacement is prepared once the headers of an "OK"
    // response are in (EFCreateError "Cannot create file %s" naming the target then).
    explicit TFileBodySink(std::string target);
    ~TFileBodySink() override;
    void Begin(const THttpResponse& head) override;
    void Write(const char* data, size_t size) override;
    // Puts the received body in the target's place; call it only for a successful request.
    void Commit();

private:
    std::string FTarget;
    std::unique_ptr<platform::TReplacingFile> FFile;
};

// The address as the client puts it on the request line. In its path and query every byte that
// cannot stand raw in a request target is percent-encoded: blank, "#", the control bytes
// (0x00-0x1F, 0x7F) and the bytes above 127, which are the address's CP1250 bytes, as a Windows
// client sends them. Everything else, "%XX" included, stays as written, so a name from a listing
// page is neither encoded twice nor decoded. The scheme and host part, up to the first "/" or
// "?" after it, is left alone.
std::string RequestAddress(std::string_view address);

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Sends a GET for RequestAddress(`address`) and streams the body into `body`. Redirects
    // are not followed
    // and only http and https addresses are requested; proxies come from the usual environment
    // variables (http_proxy, https_proxy, no_proxy). An empty address counts as a request that
    // received no response. Exceptions thrown by the sink are passed on; a transfer given up for
    // the caller's question raises platform::EAbort.
    THttpResponse Get(const std::string& address, THttpSink& body);

    // A transfer that moves no byte for this long is given up (no complete response); the
    // same bound applies to making the connection. Default 90 seconds.
    void SetStallTimeout(long seconds) { FStallTimeoutSeconds = seconds; }

    // The caller's question whether to give up (the program is stopping): asked before a request
    // and about once a second while it runs, even while nothing arrives. Once it says yes, Get
    // abandons the transfer and raises platform::EAbort. None: a transfer is never given up so.
    void SetGiveUp(std::function<bool()> giveUp) { FGiveUp = std::move(giveUp); }

private:
    struct TTransfer;
    void* FCurl = nullptr;
    long FStallTimeoutSeconds = 90;
    std::function<bool()> FGiveUp;
};

} // namespace checker
