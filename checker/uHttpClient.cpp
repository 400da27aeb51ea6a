#include "checker/uHttpClient.h"

#include "platform/Exceptions.h"
#include "platform/ReplacingFile.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace checker {

namespace {

// The silent exception's text; no box shows it.
constexpr const char* GivenUpText = "Operation aborted";

// Bigger reads than curl's default 16 KiB: a package streams to disk in fewer, larger writes.
constexpr long ReceiveBufferSize = 256 * 1024;

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "HTTP/1.1 404 Not Found" -> code 404, reason "Not Found"; the reason is everything after the
// blank that follows the code, line end removed, nothing else changed.
bool ParseStatusLine(std::string_view line, THttpResponse& status) {
    if (line.substr(0, 5) != "HTTP/")
        return false;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    const size_t codeStart = line.find(' ');
    if (codeStart == std::string_view::npos)
        return false;
    const size_t codeEnd = line.find(' ', codeStart + 1);
    const std::string_view code = line.substr(codeStart + 1, codeEnd - codeStart - 1);
    int value = 0;
    for (const char c : code) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    status.ResultCode = value;
    status.ResultString =
        codeEnd == std::string_view::npos ? std::string() : std::string(line.substr(codeEnd + 1));
    return true;
}

bool MustBeEncoded(unsigned char c) {
    return c <= 0x20 || c == '#' || c >= 0x7F;
}

// Where the path of an address begins: after "scheme://" and the host part that follows it.
size_t PathStart(std::string_view address) {
    const size_t scheme = address.find("://");
    const size_t firstSeparator = address.find_first_of("/?");
    const size_t host =
        scheme != std::string_view::npos && scheme < firstSeparator ? scheme + 3 : 0;
    const size_t path = address.find_first_of("/?", host);
    return path == std::string_view::npos ? address.size() : path;
}

} // namespace

std::string RequestAddress(std::string_view address) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const size_t pathStart = PathStart(address);
    std::string encoded(address.substr(0, pathStart));
    encoded.reserve(address.size());
    for (const char c : address.substr(pathStart)) {
        const auto byte = static_cast<unsigned char>(c);
        if (MustBeEncoded(byte)) {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

bool RequestSucceeded(const THttpResponse& response) {
    return response.Complete && response.ResultString == "OK";
}

TFileBodySink::TFileBodySink(std::string target) : FTarget(std::move(target)) {}

TFileBodySink::~TFileBodySink() = default;

void TFileBodySink::Begin(const THttpResponse& head) {
    if (head.ResultString == "OK")
        FFile = std::make_unique<platform::TReplacingFile>(FTarget);
}

void TFileBodySink::Write(const char* data, size_t size) {
    if (FFile)
        FFile->Write(std::string_view(data, size));
}

void TFileBodySink::Commit() {
    if (!FFile)
        FFile = std::make_unique<platform::TReplacingFile>(FTarget);
    FFile->Commit();
    FFile.reset();
}

// The state of one running request, reached from curl's callbacks.
struct THttpClient::TTransfer {
    THttpSink& Sink;
    const std::function<bool()>& GiveUp;
    THttpResponse Response;
    bool Begun = false;
    bool GivenUp = false;
    std::exception_ptr Failure;

    void BeginOnce() {
        if (!Begun) {
            Begun = true;
            Sink.Begin(Response);
        }
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<TTransfer*>(self);
        // Every status line starts a new response (an interim "100 Continue" comes first).
        ParseStatusLine(std::string_view(data, size * count), transfer.Response);
        return size * count;
    }

    // Called about once a second even while nothing arrives: a stopping program ends within that
    // second rather than after a stalled download.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& transfer = *static_cast<TTransfer*>(self);
        try {
            transfer.GivenUp = transfer.GiveUp && transfer.GiveUp();
        } catch (...) {
            transfer.Failure = std::current_exception();
            return 1;
        }
        return transfer.GivenUp ? 1 : 0;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<TTransfer*>(self);
        try {
            transfer.BeginOnce();
            transfer.Sink.Write(data, size * count);
            return size * count;
        } catch (...) {
            // No exception may cross curl's C frames: keep it and abandon the transfer.
            transfer.Failure = std::current_exception();
            return 0;
        }
    }
};

THttpClient::THttpClient() {
    InitCurlOnce();
    FCurl = curl_easy_init();
    if (FCurl == nullptr)
        throw std::runtime_error("curl_easy_init failed");
}

THttpClient::~THttpClient() {
    curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

THttpResponse THttpClient::Get(const std::string& address, THttpSink& body) {
    if (address.empty())
        return {};
    CURL* curl = static_cast<CURL*>(FCurl);
    if (FGiveUp && FGiveUp())
        throw platform::EAbort(GivenUpText);
    curl_easy_reset(curl);
    TTransfer transfer{body, FGiveUp, {}, false, false, nullptr};
    // Only what cannot stand raw is encoded; a name from a listing page goes out as written
    // otherwise, dot segments included.
    const std::string target = RequestAddress(address);
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Only web addresses: a manifest or page must not make the checker read file:// or others.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, FStallTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, FStallTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    if (transfer.Failure)
        std::rethrow_exception(transfer.Failure);
    if (transfer.GivenUp)
        throw platform::EAbort(GivenUpText);
    transfer.Response.Complete = result == CURLE_OK && transfer.Response.ResultCode != 0;
    if (transfer.Response.Complete)
        transfer.BeginOnce(); // an empty body still begins, so a file sink makes an empty file
    return transfer.Response;
}

} // namespace checker
