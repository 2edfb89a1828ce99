/*
 * Accepts connections on one background thread and handles them one after another: read the
 * request, record it, look up the answer by path, send it, close. The constructor binds and starts
 * the thread, so a test can connect as soon as the object exists; the destructor stops and joins
 * it. The answers and recorded requests are shared with the test's thread under m_mutex, and
 * m_changed signals each new request.
 */
#pragma once
// A tiny TCP/HTTP server on 127.0.0.1 for tests: canned raw answers per request path, every
// request recorded. An answer is written as it is and the connection closed, so a test can
// serve broken headers as easily as good ones. Without an answer for the path the server
// closes the connection after reading the request (the announcer's master list reads only).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHttpStub {
public:
    CHttpStub() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at 0, so the kernel picks a free one and getsockname below reads it
        // back.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_fd, 16);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the socket listens and all members are built, since the loop uses
        // them at once.
        m_thread = std::thread([this] { Loop(); });
    }
    ~CHttpStub() {
        // The loop looks at the flag between clients and at least every 50 ms while idle. The
        // socket is closed only after the join, so the thread never polls a closed descriptor.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    CHttpStub(const CHttpStub&) = delete;
    CHttpStub& operator=(const CHttpStub&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    // The raw bytes answered to a GET of path.
    void Serve(const std::string& path, const std::string& raw) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[path] = raw;
    }
    static std::string Ok(const std::string& body) {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string Redirect(const std::string& location) {
        // No length is given; the closing of the connection marks the end of the answer.
        return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n";
    }

    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }
    // Waits until at least count requests have arrived.
    bool WaitForRequests(size_t count, int timeoutMs) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is the total since the start, not the number of new requests: to wait for one
        // more, pass RequestCount() + 1. A request is recorded before its answer is sent, so a
        // true result does not mean the client has the answer.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_requests.size() >= count; });
    }

private:
    // The request: its header up to the empty line, then "Content-length" bytes of body.
    static std::string ReadRequest(int fd) {
        std::string request;
        size_t bodyWanted = 0;
        size_t headerEnd = std::string::npos;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Two seconds of silence, an error or a closed connection end the reading; whatever
            // has arrived by then is returned, possibly nothing.
            if (poll(&p, 1, 2000) <= 0) break;
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
            if (headerEnd == std::string::npos) {
                // The whole text is searched again after each read, because the empty line may be
                // split between two reads.
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd == std::string::npos) continue;
                headerEnd += 4;
                size_t at = request.find("Content-length: ");
                // The length counts only when it stands inside the header; 16 is the length of the
                // searched text. A header of 80 bytes announcing 20 makes the loop read until 100
                // bytes are there.
                if (at != std::string::npos && at < headerEnd) bodyWanted = std::stoul(request.substr(at + 16));
            }
            if (request.size() >= headerEnd + bodyWanted) break;
        }
        return request;
    }

    void Loop() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            const std::string request = ReadRequest(client);
            std::string path;
            size_t blank = request.find(' ');
            // The path lies between the first two blanks: in "GET /news HTTP/1.0" they are at 3
            // and 9, which gives 5 characters from position 4.
            if (blank != std::string::npos) path = request.substr(blank + 1, request.find(' ', blank + 1) - blank - 1);
            std::string answer;
            bool found = false;
            {
                // The answer is copied out so that the lock is free during the send, and a slow
                // client cannot hold up Serve or Requests.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                auto it = m_answers.find(path);
                if (it != m_answers.end()) {
                    answer = it->second;
                    found = true;
                }
            }
            m_changed.notify_all();
            if (found) {
                size_t sent = 0;
                while (sent < answer.size()) {
                    // With MSG_NOSIGNAL a client that has hung up gives an error here instead of a
                    // SIGPIPE that would end the test process.
                    ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            close(client);
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::string> m_answers;
    std::vector<std::string> m_requests;
};
