/*
 * Fetches a document by HTTP GET over plain TCP, with time limits and an optional cancel flag.
 * HttpFetch splits the location, resolves the host and tries its addresses in turn: ConnectTcp,
 * SendAll, then ReadHttpResponse through a CSocketSource. A redirect starts the same round again
 * with the new location, up to a fixed number. Sockets are non-blocking, and waiting is done in
 * WaitReady, which polls in short slices to notice a cancel. Response reading depends only on
 * IHttpSource, so it can run on something other than a socket.
 */
#include "net/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The longest single poll, and so roughly the longest delay before a cancel is noticed.
constexpr int POLL_SLICE_MS = 100;

// A null pointer means that the caller offers no way to cancel.
bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// Waits until fd is ready for events; false on time-out, error or cancel.
bool WaitReady(int fd, short events, unsigned timeoutMs, const std::atomic<bool>* cancel) {
    unsigned waited = 0;
    for (;;) {
        if (Cancelled(cancel)) return false;
        pollfd p{fd, events, 0};
        // The last slice is cut to what is left: a limit of 250 ms polls for 100, 100 and 50. A
        // limit of 0 polls once without waiting.
        int slice = static_cast<int>(timeoutMs - waited < POLL_SLICE_MS ? timeoutMs - waited : POLL_SLICE_MS);
        int ready = poll(&p, 1, slice);
        // poll also reports errors and hang-ups this way. They are left to the caller's next recv,
        // send or getsockopt, which returns the actual error.
        if (ready > 0) return true;
        // An interrupted poll is not a failure; the loop goes round again without counting the
        // slice as waited.
        if (ready < 0 && errno != EINTR) return false;
        if (ready == 0) waited += static_cast<unsigned>(slice);
        if (waited >= timeoutMs) return false;
    }
}

// Folds ASCII letters only, so the result does not depend on the locale. Data shorter than the
// prefix does not match.
bool StartsWithNoCase(const char* data, size_t size, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (size < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = data[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// A header's value: from just past the name, blanks skipped, to the end of the line.
void HeaderValue(const char* data, size_t size, size_t from, size_t& begin, size_t& end) {
    begin = from;
    while (begin < size && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
    // An empty value leaves begin equal to end; the line end itself is not part of the value.
    end = begin;
    while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
}

// Borrows the descriptor and the cancel flag without owning them, so the CSocketHandle in
// HttpFetch must outlive it.
class CSocketSource : public IHttpSource {
public:
    CSocketSource(int fd, const std::atomic<bool>* cancel) : m_fd(fd), m_cancel(cancel) {}
    // Returns the number of bytes read, 0 when the other side has closed, or -1 on error, time-out
    // or cancel. The time limit starts anew with each wait, so it bounds a silence and not the
    // whole transfer.
    long Read(uint8_t* out, size_t size) override {
        for (;;) {
            if (!WaitReady(m_fd, POLLIN, HTTP_READ_TIMEOUT_MS, m_cancel)) return -1;
            ssize_t got = recv(m_fd, out, size, 0);
            // A non-blocking socket can have nothing to read even after poll reported it ready;
            // that leads to another wait, not to a failure.
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return got < 0 ? -1 : static_cast<long>(got);
        }
    }

private:
    int m_fd;
    const std::atomic<bool>* m_cancel;
};

}  // namespace

CSocketHandle::~CSocketHandle() {
    // A negative value means there is no socket to close, as after a failed ConnectTcp.
    if (m_fd >= 0) close(m_fd);
}

// Splits at the first colon: "host:8080" gives port 8080, "host" alone gives 80. The outputs are
// written even when it returns false, so they count only on success.
bool ParseHostPort(const std::string& text, std::string& name, uint16_t& port) {
    size_t colon = text.find(':');
    name = text.substr(0, colon);
    port = 80;
    if (name.empty() || name.size() > HTTP_MAX_HOST) return false;
    if (colon == std::string::npos) return true;
    const std::string digits = text.substr(colon + 1);
    // Five digits reach 99999 at most, so value cannot overflow before the range test. "host:"
    // with nothing after the colon is refused.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Tested before the cast, which would otherwise turn 65536 into 0.
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseHttpLocation(const std::string& text, SHttpLocation& out) {
    std::string rest = text;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    size_t slash = rest.find('/');
    out.host = rest.substr(0, slash);
    // A location without a path asks for the root.
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (out.path.size() > HTTP_MAX_PATH) return false;
    // The host text goes into the request line by line: no blanks or line ends in it.
    for (char c : out.host)
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') return false;
    // The path stands between two blanks in the request line, so a blank inside it would end it
    // early.
    for (char c : out.path)
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') return false;
    return ParseHostPort(out.host, out.hostName, out.port);
}

// HTTP/1.0 with "Connection: Close" makes the server close after the body, and ReadHttpResponse
// relies on that close to find the end. The empty line at the end completes the request.
std::string BuildHttpRequest(const SHttpLocation& location) {
    std::string request = "GET " + location.path + " HTTP/1.0\r\n";
    request += "Host: " + location.host + "\r\n";
    request += "User-Agent: HTTP Fetcher/HTTP/1.0\r\n";
    request += "Connection: Close\r\n\r\n";
    return request;
}

SHttpResponseHead ParseHttpResponseHead(const char* data, size_t size) {
    SHttpResponseHead head;
    // The status: the number after the first blank that follows "HTTP/".
    for (size_t i = 0; i + 5 <= size; ++i) {
        if (std::memcmp(data + i, "HTTP/", 5) != 0) continue;
        size_t p = i + 5;
        while (p < size && data[p] != ' ' && data[p] != '\r' && data[p] != '\n') ++p;
        if (p < size && data[p] == ' ') {
            ++p;
            int status = 0;
            size_t digits = 0;
            // Four digits at most keep the number well within an int. "HTTP/1.0 200 OK" gives 200.
            while (p < size && digits < 4 && data[p] >= '0' && data[p] <= '9') {
                status = status * 10 + (data[p] - '0');
                ++p;
                ++digits;
            }
            if (digits > 0) head.status = status;
        }
        // Only the first "HTTP/" in the data is looked at, whether or not a number followed it.
        break;
    }
    // Headers: at the start of each line.
    for (size_t line = 0; line < size;) {
        size_t begin, end;
        const char* at = data + line;
        const size_t left = size - line;
        // The first Location line counts and later ones are skipped; the same holds for
        // Content-Length.
        if (!head.hasLocation && StartsWithNoCase(at, left, "Location:")) {
            head.hasLocation = true;
            // 9 is the length of "Location:", and 15 below that of "Content-Length:".
            HeaderValue(data, size, line + 9, begin, end);
            // The location ends at the first blank, so text after it on the same line is dropped.
            size_t stop = begin;
            while (stop < end && data[stop] != ' ' && data[stop] != '\t') ++stop;
            size_t keep = stop - begin;
            if (keep > HTTP_MAX_HOST + HTTP_MAX_PATH) keep = HTTP_MAX_HOST + HTTP_MAX_PATH;
            head.location.assign(data + begin, keep);
        } else if (!head.hasLength && StartsWithNoCase(at, left, "Content-Length:")) {
            head.hasLength = true;
            HeaderValue(data, size, line + 15, begin, end);
            while (end > begin && (data[end - 1] == ' ' || data[end - 1] == '\t')) --end;
            uint64_t value = 0;
            bool valid = end > begin;
            for (size_t p = begin; p < end && valid; ++p) {
                // Tested before the multiplication: with value at most a quarter of the 64-bit
                // range divided by ten, value * 10 + 9 cannot overflow. A value such as "12a" is
                // invalid as a whole and not read as 12.
                if (data[p] < '0' || data[p] > '9' || value > (UINT64_MAX >> 2) / 10) {
                    valid = false;
                    break;
                }
                value = value * 10 + static_cast<uint64_t>(data[p] - '0');
            }
            head.lengthValid = valid;
            head.length = valid ? value : 0;
        }
        const void* newline = std::memchr(at, '\n', left);
        if (!newline) break;
        line = static_cast<size_t>(static_cast<const char*>(newline) - data) + 1;
    }
    return head;
}

// HeaderLost means that no usable answer came, so HttpFetch may try another address. Failed and
// Redirect are answers from a server and end that search.
EHttpRead ReadHttpResponse(IHttpSource& source, size_t maxBody, SHttpResponse& out) {
    out = SHttpResponse{};
    char header[HTTP_MAX_HEADER];
    size_t size = 0;
    // Reads single bytes so that no part of the body is taken from the source along with the
    // header.
    while (size < sizeof(header)) {
        uint8_t byte;
        long got = source.Read(&byte, 1);
        if (got < 0) return EHttpRead::HeaderLost;
        if (got == 0) break;
        header[size++] = static_cast<char>(byte);
        // An empty line ends the header, written either as two line feeds or with carriage
        // returns. The size tests keep the look back inside the buffer.
        if (size >= 2 && header[size - 1] == '\n' &&
            (header[size - 2] == '\n' || (size >= 4 && header[size - 2] == '\r' && header[size - 3] == '\n')))
            break;
    }
    if (size == 0) return EHttpRead::HeaderLost;
    out.head = ParseHttpResponseHead(header, size);
    const int status = out.head.status;
    if (status >= 300 && status <= 307) {
        return out.head.location.empty() ? EHttpRead::Failed : EHttpRead::Redirect;
    }
    if (status < 200 || status > 299) return EHttpRead::Failed;
    if (!out.head.lengthValid) return EHttpRead::Failed;
    // A body announced as too large is refused before any of it is read.
    if (out.head.hasLength && out.head.length > maxBody) return EHttpRead::Failed;

    // The announced length only sets the size of a read; the loop below runs until the source
    // reports its end. Without a length, or with 0, the default is used.
    size_t chunk = out.head.hasLength && out.head.length > 0 ? static_cast<size_t>(out.head.length) : HTTP_DEFAULT_READ;
    if (chunk > maxBody + 1) chunk = maxBody + 1;
    if (chunk == 0) chunk = 1;
    for (;;) {
        // Never more than one byte over the cap, which is enough to tell that it was passed.
        const size_t have = out.body.size();
        // have is at most maxBody here, so at least one byte is asked for and a result of 0 can
        // only mean the end. With a cap of 10 and 8 bytes held, 3 at most are read, and 11 bytes
        // prove the cap was passed.
        const size_t want = std::min(chunk, maxBody + 1 - have);
        out.body.resize(have + want);
        long got = source.Read(out.body.data() + have, want);
        if (got < 0) {
            out.body.clear();
            return EHttpRead::Failed;
        }
        // Trims the space reserved for the read to what arrived, so that body.size() is again the
        // true count.
        out.body.resize(have + static_cast<size_t>(got));
        if (got == 0) break;
        if (out.body.size() > maxBody) {
            out.body.clear();
            return EHttpRead::Failed;
        }
    }
    return EHttpRead::Ok;
}

// Returns the distinct addresses in the resolver's order, in network byte order as ConnectTcp
// takes them. A failed lookup gives an empty list.
std::vector<uint32_t> ResolveIpv4(const std::string& name) {
    std::vector<uint32_t> addresses;
    if (name.empty()) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return addresses;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        uint32_t address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t known : addresses) seen = seen || known == address;
        if (!seen) addresses.push_back(address);
    }
    freeaddrinfo(list);
    return addresses;
}

// Returns a connected descriptor that the caller must close, or -1. The address is in network byte
// order, the port in host order.
int ConnectTcp(uint32_t address, uint16_t port, const char* bindAddress, unsigned timeoutMs,
               const std::atomic<bool>* cancel) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Closes the socket on the early returns below; Release at the end hands it to the caller.
    CSocketHandle guard(fd);
    if (bindAddress && bindAddress[0]) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        // Port 0 lets the system choose a free local port.
        local.sin_port = 0;
        if (inet_pton(AF_INET, bindAddress, &local.sin_addr) != 1) return -1;
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;
    }
    int flags = fcntl(fd, F_GETFL, 0);
    // Set before connect, so that connect returns at once and the time limit and the cancel flag
    // apply to the attempt.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = address;
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (errno != EINPROGRESS) return -1;
        if (!WaitReady(fd, POLLOUT, timeoutMs, cancel)) return -1;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
    }
    // Reads and writes wait through poll, so the socket stays non-blocking.
    return guard.Release();
}

bool SendAll(int fd, const void* data, size_t size, unsigned timeoutMs, const std::atomic<bool>* cancel) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (!WaitReady(fd, POLLOUT, timeoutMs, cancel)) return false;
        // send may take just part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a connection closed by the other side into an error return instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t sent = send(fd, p, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        p += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Returns the size of the body, or -1 with body left empty.
long HttpFetch(const std::string& location, size_t maxBody, std::vector<uint8_t>& body,
               const std::atomic<bool>* cancel) {
    body.clear();
    std::string current = location;
    for (int redirects = 0;; ++redirects) {
        SHttpLocation where;
        if (!ParseHttpLocation(current, where)) return -1;
        const std::string request = BuildHttpRequest(where);
        SHttpResponse response;
        // Stays at this value when the name has no address or no connection works, which ends in
        // -1 below.
        EHttpRead result = EHttpRead::HeaderLost;
        for (uint32_t address : ResolveIpv4(where.hostName)) {
            if (Cancelled(cancel)) return -1;
            // The handle lives for one pass of the loop, so each socket is closed before the next
            // address is tried.
            CSocketHandle socket(ConnectTcp(address, where.port, nullptr, HTTP_CONNECT_TIMEOUT_MS, cancel));
            if (socket.Get() < 0) continue;
            if (!SendAll(socket.Get(), request.data(), request.size(), HTTP_READ_TIMEOUT_MS, cancel)) continue;
            CSocketSource source(socket.Get(), cancel);
            result = ReadHttpResponse(source, maxBody, response);
            if (result != EHttpRead::HeaderLost) break;
        }
        if (result == EHttpRead::Ok) {
            body = std::move(response.body);
            return static_cast<long>(body.size());
        }
        // The counter starts at 0, so a limit of 3 would allow three redirects and four requests
        // in all.
        if (result != EHttpRead::Redirect || redirects >= HTTP_MAX_REDIRECTS) return -1;
        // The new location is parsed from scratch and must name a host: "/x" alone has an empty
        // host and ends the fetch with -1.
        current = response.head.location;
    }
}
