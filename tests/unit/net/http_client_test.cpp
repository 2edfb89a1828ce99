// The HTTP client: locations, the response reader on canned bytes, and whole fetches against
// a loopback server of the test (redirects, a server that is down).
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e/http_stub.h"

namespace {

// Serves the bytes in pieces of at most `step`, then the end of the stream.
class CMemorySource : public IHttpSource {
public:
    explicit CMemorySource(std::string data, size_t step = 7) : m_data(std::move(data)), m_step(step) {}
    // Returns how many bytes it gave, and 0 once the data is used up. Ten bytes with a step of 7
    // arrive as 7, 3, 0. The result is never negative, so a failing read is not played here.
    long Read(uint8_t* out, size_t size) override {
        size_t n = std::min({size, m_step, m_data.size() - m_at});
        std::memcpy(out, m_data.data() + m_at, n);
        m_at += n;
        return static_cast<long>(n);
    }

private:
    std::string m_data;
    size_t m_step;
    size_t m_at = 0;
};

std::string Body(const SHttpResponse& r) {
    return std::string(r.body.begin(), r.body.end());
}

}  // namespace

TEST(HttpClient, Locations) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        const char* name;
        uint16_t port;
        const char* path;
    };
    // The scheme is dropped, ftp as well as http, and the port is 80 unless the text names one
    // from 1 to 65535. host keeps the port as written, for the Host line, while hostName is the
    // bare name. A missing path becomes "/". A space is refused; in a request line it would end
    // the path early.
    const Case cases[] = {
        {"example.test/a/b", true, "example.test", "example.test", 80, "/a/b"},
        {"http://example.test:8080/x", true, "example.test:8080", "example.test", 8080, "/x"},
        {"example.test", true, "example.test", "example.test", 80, "/"},
        {"ftp://h:1", true, "h:1", "h", 1, "/"},
        {"h:0/x", false, "", "", 0, ""},
        {"h:65536/x", false, "", "", 0, ""},
        {"h:8a/x", false, "", "", 0, ""},
        {"/only/path", false, "", "", 0, ""},
        {"", false, "", "", 0, ""},
        {"h/a b", false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SHttpLocation where;
        ASSERT_EQ(ParseHttpLocation(c.text, where), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(where.host, c.host) << c.text;
        EXPECT_EQ(where.hostName, c.name) << c.text;
        EXPECT_EQ(where.port, c.port) << c.text;
        EXPECT_EQ(where.path, c.path) << c.text;
    }
    SHttpLocation where;
    ASSERT_TRUE(ParseHttpLocation("127.0.0.1:81/serverupdate2.qft", where));
    // HTTP/1.0 with Connection: Close has the server end the stream after the body, which is how a
    // body without a Content-Length is known to be complete.
    EXPECT_EQ(BuildHttpRequest(where),
              "GET /serverupdate2.qft HTTP/1.0\r\nHost: 127.0.0.1:81\r\nUser-Agent: HTTP Fetcher/HTTP/1.0\r\n"
              "Connection: Close\r\n\r\n");
}

TEST(HttpClient, ResponseReader) {
    struct Case {
        const char* name;
        std::string raw;
        size_t cap;
        EHttpRead result;
        std::string body;  // or the redirect's location
    };
    // 20 characters come before the 1479 h's, so the blank line starts at byte 1499. The reader
    // takes the status from the first 1024 bytes and treats all that follows as body: 475 h's, two
    // line ends and BODY, 483 bytes.
    const std::string longHeader = "HTTP/1.0 200 OK\r\nX: " + std::string(1500 - 21, 'h') + "\r\n\r\nBODY";
    // The cap is on the body: 100 bytes pass and 101 fail, whether announced or just sent. A
    // location loses its leading blanks and ends at the next one, so "h:1/next more" gives
    // "h:1/next". An empty stream is HeaderLost, kept apart from a reply that was read and
    // refused.
    const Case cases[] = {
        {"plain", "HTTP/1.0 200 OK\r\n\r\nhello", 100, EHttpRead::Ok, "hello"},
        {"length", "HTTP/1.1 204 No\r\nContent-Length: 3\r\n\r\nabc", 100, EHttpRead::Ok, "abc"},
        {"lower length", "HTTP/1.0 200 OK\r\nContent-length: 2\r\n\r\nxy", 100, EHttpRead::Ok, "xy"},
        {"bare line ends", "HTTP/1.0 200 OK\n\nbody", 100, EHttpRead::Ok, "body"},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation:   h:1/next more\r\n\r\n", 100, EHttpRead::Redirect, "h:1/next"},
        {"307", "HTTP/1.0 307 T\r\nLocation: a/b\r\n\r\n", 100, EHttpRead::Redirect, "a/b"},
        {"308 is no redirect", "HTTP/1.0 308 P\r\nLocation: a/b\r\n\r\n", 100, EHttpRead::Failed, ""},
        {"redirect without location", "HTTP/1.0 301 Moved\r\n\r\n", 100, EHttpRead::Failed, ""},
        {"empty location", "HTTP/1.0 301 Moved\r\nLocation: \r\n\r\n", 100, EHttpRead::Failed, ""},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", 100, EHttpRead::Failed, ""},
        {"no status", "garbage\r\n\r\nbody", 100, EHttpRead::Failed, ""},
        {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nabc", 100, EHttpRead::Failed, ""},
        {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 100, EHttpRead::Failed,
         ""},
        {"length over cap", "HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n", 100, EHttpRead::Failed, ""},
        {"body over cap", "HTTP/1.0 200 OK\r\n\r\n" + std::string(101, 'b'), 100, EHttpRead::Failed, ""},
        {"body at cap", "HTTP/1.0 200 OK\r\n\r\n" + std::string(100, 'b'), 100, EHttpRead::Ok, std::string(100, 'b')},
        {"long header: rest is body", longHeader, 4096, EHttpRead::Ok, longHeader.substr(1024)},
        {"nothing", "", 100, EHttpRead::HeaderLost, ""},
    };
    for (const Case& c : cases) {
        // One byte at a time splits each "\r\n" across two reads, 7 cuts lines in the middle, and
        // 4096 exceeds every raw text above. The outcome must not depend on where the pieces fall.
        for (size_t step : {size_t(1), size_t(7), size_t(4096)}) {
            CMemorySource source(c.raw, step);
            SHttpResponse response;
            EXPECT_EQ(ReadHttpResponse(source, c.cap, response), c.result) << c.name;
            if (c.result == EHttpRead::Ok) EXPECT_EQ(Body(response), c.body) << c.name;
            if (c.result == EHttpRead::Redirect) EXPECT_EQ(response.head.location, c.body) << c.name;
        }
    }
}

// One fetch makes at most four requests: its own and three redirects. /r1 reaches /end with
// exactly that many, while /r0 puts one more hop in front. The locations come with and without a
// scheme, and both forms must be followed.
TEST(HttpClientThread, FetchFollowsThreeRedirectsAndFailsOnTheFourth) {
    CHttpStub server;
    const std::string host = server.Host();
    server.Serve("/r1", CHttpStub::Redirect("http://" + host + "/r2"));
    server.Serve("/r2", CHttpStub::Redirect(host + "/r3"));
    server.Serve("/r3", CHttpStub::Redirect(host + "/end"));
    server.Serve("/r0", CHttpStub::Redirect(host + "/r1"));
    server.Serve("/end", CHttpStub::Ok("done"));

    std::vector<uint8_t> body;
    ASSERT_EQ(HttpFetch(host + "/r1", 100, body), 4);
    EXPECT_EQ(std::string(body.begin(), body.end()), "done");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].rfind("GET /r1 HTTP/1.0\r\nHost: " + host + "\r\n", 0), 0u);
    EXPECT_EQ(requests[3].rfind("GET /end HTTP/1.0\r\n", 0), 0u);

    EXPECT_EQ(HttpFetch(host + "/r0", 100, body), -1);
    EXPECT_EQ(server.RequestCount(), 8u);  // r0, r1, r2, r3: the fourth redirect is not followed
}

TEST(HttpClientThread, ServerDownAndEmptyHostFail) {
    uint16_t port;
    {
        // The stub goes away at the end of this block, which leaves a port number that was just in
        // use and has no listener.
        CHttpStub gone;
        port = gone.Port();
    }
    std::vector<uint8_t> body;
    EXPECT_EQ(HttpFetch("127.0.0.1:" + std::to_string(port) + "/x", 100, body), -1);
    EXPECT_EQ(HttpFetch("", 100, body), -1);
}

TEST(HttpClientThread, CancelledConnectGivesUp) {
    std::atomic<bool> cancel{true};
    // 192.0.2.1 is never routed; a set cancel flag ends the wait at once.
    uint32_t address = 0;
    // inet_pton leaves the address in network byte order, the form ConnectTcp is given.
    inet_pton(AF_INET, "192.0.2.1", &address);
    EXPECT_EQ(ConnectTcp(address, 80, nullptr, HTTP_CONNECT_TIMEOUT_MS, &cancel), -1);
}
