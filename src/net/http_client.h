#pragma once
// A small blocking HTTP/1.0 client for the updater's downloads, and the TCP helpers that the
// master-list announcer shares with it.
//
// Every wait is bounded: connects give up after 10 s, each read after 30 s, and both give up
// early when the caller's cancel flag is set (checked every 100 ms), so a thread that is told
// to stop never waits out a slow server. Bodies are capped by the caller's limit.
//
// Thread: any (the updater's and the announcer's). Nothing here touches the world.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned HTTP_CONNECT_TIMEOUT_MS = 10000;
constexpr unsigned HTTP_READ_TIMEOUT_MS = 30000;
// The response header is read up to its empty line or this many bytes; the rest is body.
constexpr size_t HTTP_MAX_HEADER = 1024;
// Read size when the header gives no length.
constexpr size_t HTTP_DEFAULT_READ = 204800;
constexpr int HTTP_MAX_REDIRECTS = 3;
// Longest host text kept from a location (a "Location" header included).
constexpr size_t HTTP_MAX_HOST = 255;
constexpr size_t HTTP_MAX_PATH = 1024;

// "host[:port]/path", anything up to and including a leading "://" skipped.
struct SHttpLocation {
    std::string host;      // the host text as written, port included ("Host:" gets this)
    std::string hostName;  // without the port
    uint16_t port = 80;
    std::string path = "/";
};
// False for an empty host, a port that is not 1..65535, or a host or path over their bounds.
bool ParseHttpLocation(const std::string& text, SHttpLocation& out);
// "host" or "host:port" (the form of the host settings); port 80 by default.
bool ParseHostPort(const std::string& text, std::string& name, uint16_t& port);

// The request line and headers for a GET of the location.
std::string BuildHttpRequest(const SHttpLocation& location);

// What the response header says.
struct SHttpResponseHead {
    int status = -1;          // -1: no "HTTP/" with a number
    bool hasLength = false;   // a "Content-Length:" (or "Content-length:") header
    bool lengthValid = true;  // its value reads as a decimal number that fits 63 bits
    uint64_t length = 0;
    bool hasLocation = false;  // a "Location:" header
    std::string location;      // its value, at most HTTP_MAX_HOST + HTTP_MAX_PATH characters
};
// Reads a header block (no terminating zero needed). Never reads past data + size.
SHttpResponseHead ParseHttpResponseHead(const char* data, size_t size);

// A byte stream that the response reader pulls from (a socket, or memory in tests).
class IHttpSource {
public:
    virtual ~IHttpSource() = default;
    // Up to size bytes into out: the count, 0 at the end of the stream, -1 on an error or a
    // time-out.
    virtual long Read(uint8_t* out, size_t size) = 0;
};

enum class EHttpRead {
    Ok,         // 2xx: body holds the body
    Redirect,   // 3xx (300-307) with a non-empty location
    Failed,     // anything else: bad status, no location, bad or too large length, read error
    HeaderLost  // the header could not be read: try the next address
};

struct SHttpResponse {
    SHttpResponseHead head;
    std::vector<uint8_t> body;
};
// Reads one response: the header one byte at a time up to its empty line or HTTP_MAX_HEADER
// bytes, then the body until the stream ends. A body (or a "Content-Length") over maxBody
// fails.
EHttpRead ReadHttpResponse(IHttpSource& source, size_t maxBody, SHttpResponse& out);

// Fetches the location, following at most HTTP_MAX_REDIRECTS redirects. Gives the body's
// length with body filled, or -1. cancel may be null.
long HttpFetch(const std::string& location, size_t maxBody, std::vector<uint8_t>& body,
               const std::atomic<bool>* cancel = nullptr);

// Resolves a host name to its IPv4 addresses (network byte order) in the resolver's order.
std::vector<uint32_t> ResolveIpv4(const std::string& name);
// A TCP connection to address:port, optionally bound to a local IPv4 address first (port 0).
// Gives the descriptor, or -1 (bind failure, refused, time-out, cancelled).
int ConnectTcp(uint32_t address, uint16_t port, const char* bindAddress, unsigned timeoutMs,
               const std::atomic<bool>* cancel);
// Writes all of data; false on an error or when a write waits longer than timeoutMs.
bool SendAll(int fd, const void* data, size_t size, unsigned timeoutMs, const std::atomic<bool>* cancel);

// Owns a socket descriptor.
class CSocketHandle {
public:
    explicit CSocketHandle(int fd = -1) : m_fd(fd) {}
    ~CSocketHandle();
    CSocketHandle(const CSocketHandle&) = delete;
    CSocketHandle& operator=(const CSocketHandle&) = delete;
    int Get() const { return m_fd; }
    // Gives the descriptor up without closing it.
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};
