#include "testclient/script.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <thread>

#include "testclient/client.h"

namespace {

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end || text[0] == '-' || v > max) return false;
    out = v;
    return true;
}

// Runs one step; empty result when it passed, else the reason.
std::string RunStep(CTestClient& client, const std::vector<std::string>& words) {
    const std::string& op = words[0];
    unsigned long a = 0, b = 0, c = 0;
    auto argc = words.size() - 1;
    if (op == "connect") {
        if (argc < 1 || argc > 2 || !ParseNumber(words[1], 65535, a)) return "usage: connect <port> [password]";
        return client.Connect(static_cast<uint16_t>(a), argc == 2 ? words[2] : std::string()) ? "" : "connect failed";
    }
    if (op == "expect_event") {
        EClientEvent event;
        if (argc != 2 || !ParseClientEvent(words[1], event) || !ParseNumber(words[2], 600000, a))
            return "usage: expect_event <event> <timeout_ms>";
        return client.WaitForEvent(event, static_cast<int>(a)) ? "" : "no " + words[1] + " event in time";
    }
    if (op == "send" || op == "send_stamped" || op == "send_raw") {
        const bool header = op != "send_raw";
        size_t first = header ? 3 : 1;
        if (argc + 1 < first) return "usage: " + op + " <family> <sub-ID> [hex...]";
        CWireWriter w;
        if (header) {
            if (!ParseNumber(words[1], 255, a) || !ParseNumber(words[2], 255, b))
                return "usage: " + op + " <family> <sub-ID> [hex...]";
            w.WriteHeader(static_cast<uint8_t>(a), static_cast<uint8_t>(b), op == "send_stamped", 0);
        }
        std::string hex;
        for (size_t i = first; i < words.size(); ++i) hex += words[i];
        std::vector<uint8_t> bytes;
        if (!ParseWireHex(hex, bytes)) return "bad hex bytes";
        w.WriteBytes(bytes.data(), bytes.size());
        return client.Send(w) ? "" : "not connected";
    }
    if (op == "expect" || op == "expect_none") {
        if (argc != 3 || !ParseNumber(words[1], 255, a) || !ParseNumber(words[2], 255, b) ||
            !ParseNumber(words[3], 600000, c))
            return "usage: " + op + " <family> <sub-ID> <timeout_ms>";
        bool got =
            client.WaitForMessage(static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<int>(c)).has_value();
        if (op == "expect") return got ? "" : "no message " + words[1] + "/" + words[2] + " in time";
        return got ? "unexpected message " + words[1] + "/" + words[2] : "";
    }
    if (op == "wait") {
        if (argc != 1 || !ParseNumber(words[1], 600000, a)) return "usage: wait <ms>";
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a);
        while (std::chrono::steady_clock::now() < end) {
            client.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return "";
    }
    if (op == "disconnect") {
        if (argc != 0) return "usage: disconnect";
        client.Disconnect();
        return "";
    }
    return "unknown step '" + op + "'";
}

}  // namespace

SScriptResult RunClientScript(CTestClient& client, const std::vector<std::string>& steps, std::ostream& log) {
    SScriptResult result;
    for (size_t i = 0; i < steps.size(); ++i) {
        std::istringstream in(steps[i]);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty() || words[0][0] == '#') continue;
        std::string failure = RunStep(client, words);
        if (!failure.empty()) {
            result.ok = false;
            result.failedStep = i + 1;
            result.message = failure;
            log << "step " << (i + 1) << " (" << steps[i] << "): " << failure << std::endl;
            return result;
        }
        log << "step " << (i + 1) << " ok: " << steps[i] << std::endl;
    }
    return result;
}
