// The HTTP client against the loopback server: what counts as a complete response, the reason
// phrase exactly as sent, and bodies streamed into a sink.
#include "checker/uHttpClient.h"
#include "platform/Exceptions.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::EAbort;
using platform::EWriteError;

namespace veltrixtest {

namespace {

using checker::RequestSucceeded;
using checker::THttpClient;
using checker::THttpResponse;
using checker::THttpSink;
using checker::TStringSink;

struct ResponseCase {
    const char* name;
    TCannedResponse canned;
    bool complete;
    const char* reason;
    int code;
    const char* body; // what reached the sink (nullptr: not checked)
};

class HttpClientResponses : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(HttpClientResponses, ReportsWhatArrived) {
    const ResponseCase& c = GetParam();
    LoopbackHttpServer server;
    server.Answer("/page", c.canned);
    THttpClient client;
    TStringSink body;
    const THttpResponse response = client.Get(server.BaseAddress() + "page", body);
    EXPECT_EQ(response.Complete, c.complete);
    EXPECT_EQ(response.ResultString, c.reason);
    EXPECT_EQ(response.ResultCode, c.code);
    if (c.body != nullptr) {
        EXPECT_EQ(body.Data(), c.body);
    }
    EXPECT_EQ(RequestSucceeded(response), c.complete && std::string(c.reason) == "OK");
}

INSTANTIATE_TEST_SUITE_P(
    StatusLines, HttpClientResponses,
    ::testing::Values(
        ResponseCase{"Ok200", CannedResponse("200 OK", "hello"), true, "OK", 200, "hello"},
        ResponseCase{"OkInOtherCase", CannedResponse("200 Ok", "hello"), true, "Ok", 200, nullptr},
        ResponseCase{"NotFound", CannedResponse("404 Not Found", "gone"), true, "Not Found", 404,
                     nullptr},
        // The phrase decides, not the code: "OK" on a 500 still reads "OK".
        ResponseCase{"OkPhraseOnServerError", CannedResponse("500 OK", "x"), true, "OK", 500, "x"},
        ResponseCase{"TrailingBlankKept", CannedResponse("200 OK ", "x"), true, "OK ", 200,
                     nullptr},
        ResponseCase{"NoReasonPhrase", CannedResponse("200", "x"), true, "", 200, nullptr},
        ResponseCase{"EmptyBody", CannedResponse("200 OK", ""), true, "OK", 200, ""},
        ResponseCase{"RedirectNotFollowed",
                     CannedResponse("302 Found", "moved", "Location: /elsewhere\r\n"), true,
                     "Found", 302, "moved"},
        ResponseCase{"ClosedBeforeStatusLine", ClosedBeforeStatusLine(), false, "", 0, nullptr},
        ResponseCase{"BodyCutShort", CutShortResponse("200 OK", "only part", 1000), false, "OK",
                     200, nullptr},
        ResponseCase{"InterimResponseFirst",
                     {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nhi",
                      0,
                      {}},
                     true,
                     "OK",
                     200,
                     "hi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, RequestsTheAddressAsGiven) {
    LoopbackHttpServer server;
    server.Answer("/sub/x%20y.vnp", CannedResponse("200 OK", "pkg"));
    THttpClient client;
    TStringSink body;
    EXPECT_TRUE(RequestSucceeded(client.Get(server.BaseAddress() + "sub/x%20y.vnp", body)));
    EXPECT_EQ(server.RequestedPaths(), std::vector<std::string>{"/sub/x%20y.vnp"});
}

TEST(HttpClient, RequestAddressEncodesOnlyPathAndQuery) {
    const struct {
        const char* address;
        const char* sent;
    } cases[] = {
        {"http://h/a b#c\xE1.vnp", "http://h/a%20b%23c%E1.vnp"},
        {"http://user@h:8080/p?q r#s", "http://user@h:8080/p?q%20r%23s"},
        {"http://h?q r", "http://h?q%20r"},
        {"http://h/x%20y%zz", "http://h/x%20y%zz"},
        // The host part is not the place of these bytes; it goes out as written.
        {"http://h b", "http://h b"},
        {"h b/c d", "h b/c%20d"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checker::RequestAddress(c.address), c.sent) << c.address;
}

TEST(HttpClient, AddressesThatGetNoResponse) {
    LoopbackHttpServer server;
    const TClosedPort closedPort;
    const std::string addresses[] = {
        "",
        "http://127.0.0.1:" + std::to_string(closedPort.Port()) + "/x",
        "file:///etc/hostname",
        "not an address",
    };
    THttpClient client;
    for (const auto& address : addresses) {
        TStringSink body;
        const THttpResponse response = client.Get(address, body);
        EXPECT_FALSE(response.Complete) << address;
        EXPECT_EQ(response.ResultString, "") << address;
        EXPECT_EQ(body.Data(), "") << address;
    }
    EXPECT_TRUE(server.RequestedPaths().empty());
}

// The caller's question gives the transfer up, before the request or while the server stalls
// after its head, so a stopping program ends at once instead of after the stall timeout.
TEST(HttpClient, GiveUpQuestionAbandonsTheTransferWithTheSilentException) {
    LoopbackHttpServer server;
    server.Answer("/slow", StallingResponse("200 OK", 10, std::chrono::seconds(120)));
    const struct {
        const char* Name;
        bool AtOnce;
    } cases[] = {{"before the request", true}, {"during the transfer", false}};
    for (const auto& c : cases) {
        THttpClient client;
        // Far below the stall, so a question that is not asked fails the case instead of hanging.
        client.SetStallTimeout(60);
        client.SetGiveUp([&] { return c.AtOnce || !server.RequestedPaths().empty(); });
        TStringSink body;
        EXPECT_THROW(client.Get(server.BaseAddress() + "slow", body), EAbort) << c.Name;
        EXPECT_EQ(server.RequestedPaths().empty(), c.AtOnce) << c.Name;
    }
}

TEST(HttpClient, StalledServerIsGivenUpWithinTheStallTimeout) {
    // The stall timeout also bounds the wait for the head, so it leaves the server's thread time
    // to answer on a loaded machine; the stall itself is far longer than any wait for the head.
    LoopbackHttpServer server;
    server.Answer("/slow", StallingResponse("200 OK", 10, std::chrono::seconds(120)));
    THttpClient client;
    client.SetStallTimeout(10);
    TStringSink body;
    const auto started = std::chrono::steady_clock::now();
    const THttpResponse response = client.Get(server.BaseAddress() + "slow", body);
    EXPECT_FALSE(response.Complete);
    EXPECT_EQ(response.ResultString, "OK");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// A sink that records how the body came and can refuse it.
class RecordingSink : public THttpSink {
public:
    explicit RecordingSink(bool refuse = false) : FRefuse(refuse) {}
    void Begin(const THttpResponse& head) override {
        ++Begins;
        Reason = head.ResultString;
        BytesAtBegin = Bytes;
    }
    void Write(const char* data, size_t size) override {
        if (FRefuse)
            throw EWriteError("Stream write error");
        ++Writes;
        for (size_t i = 0; i < size; ++i)
            if (data[i] != GeneratedByte(Bytes + i))
                ++Mismatches;
        Bytes += size;
    }
    int Begins = 0;
    int Writes = 0;
    uint64_t Bytes = 0;
    uint64_t BytesAtBegin = 0;
    uint64_t Mismatches = 0;
    std::string Reason;

private:
    bool FRefuse;
};

TEST(HttpClient, StreamsALargeBodyInPiecesAfterOneBegin) {
    constexpr uint64_t size = 8 * 1024 * 1024 + 17;
    LoopbackHttpServer server;
    server.Answer("/big.vnp", GeneratedResponse("200 OK", size));
    THttpClient client;
    RecordingSink sink;
    EXPECT_TRUE(RequestSucceeded(client.Get(server.BaseAddress() + "big.vnp", sink)));
    EXPECT_EQ(sink.Begins, 1);
    EXPECT_EQ(sink.BytesAtBegin, 0u);
    EXPECT_EQ(sink.Reason, "OK");
    EXPECT_EQ(sink.Bytes, size);
    EXPECT_EQ(sink.Mismatches, 0u);
    EXPECT_GT(sink.Writes, 1);
}

TEST(HttpClient, EmptyBodyStillBegins) {
    LoopbackHttpServer server;
    server.Answer("/empty", CannedResponse("200 OK", ""));
    THttpClient client;
    RecordingSink sink;
    EXPECT_TRUE(RequestSucceeded(client.Get(server.BaseAddress() + "empty", sink)));
    EXPECT_EQ(sink.Begins, 1);
    EXPECT_EQ(sink.Bytes, 0u);
}

TEST(HttpClient, SinkFailureReachesTheCallerAndTheClientStaysUsable) {
    LoopbackHttpServer server;
    server.Answer("/a", GeneratedResponse("200 OK", 1024 * 1024));
    server.Answer("/b", CannedResponse("200 OK", "second"));
    THttpClient client;
    RecordingSink refusing(true);
    EXPECT_THROW(client.Get(server.BaseAddress() + "a", refusing), EWriteError);
    TStringSink body;
    EXPECT_TRUE(RequestSucceeded(client.Get(server.BaseAddress() + "b", body)));
    EXPECT_EQ(body.Data(), "second");
}

} // namespace

} // namespace veltrixtest
