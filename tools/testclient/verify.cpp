#include "testclient/verify.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "SuperFastHash.h"
#include "testclient/client.h"

using namespace tc;

std::vector<std::pair<uint8_t, std::string>> SVerifyAnswers::DefaultMemoryFileNames() {
    return {{0, "qf.scm"},
            {1, "data\\qf.scm"},
            {2, "HANDLING.CFG"},
            {3, "DATA\\SURFACE.DAT"},
            {4, "DATA\\DEFAULT.DAT"},
            {5, "WEAPON.DAT"},
            {6, "DATA\\GTA3.DAT"},
            {7, "DATA\\OBJECT.DAT"}};
}

std::string DecodeCheckListName(const std::string& text) {
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;  // the line feeds of the encoder
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // The name travels with its terminating zero.
    size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

uint32_t ClientFileChecksum(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    uint32_t hash = SuperFastHashFilePtr(file);
    fclose(file);
    return hash;
}

namespace {

uint32_t ChecksumFor(const SVerifyAnswers& answers, const std::string& name) {
    auto it = answers.checksums.find(name);
    if (it != answers.checksums.end()) return it->second;
    if (!answers.filesRoot.empty()) return ClientFileChecksum(answers.filesRoot + "/QF/" + name);
    return answers.defaultChecksum;
}

bool ReplyToCheckList(CTestClient& client, const SVerifyAnswers& answers, const SReceivedMessage& list) {
    std::vector<std::string> encoded;
    if (!DecodeFileCheckList(list, encoded)) return false;
    std::vector<uint32_t> checksums;
    for (const std::string& text : encoded) checksums.push_back(ChecksumFor(answers, DecodeCheckListName(text)));
    checksums.push_back(answers.libraryChecksum);
    return client.Send(BuildChecksumReply(checksums)) && client.Send(BuildFileNameReply(answers.fileNames));
}

bool ReplyToMemoryCheck(CTestClient& client, const SVerifyAnswers& answers) {
    if (!answers.answerMemory) return true;
    return client.Send(BuildMemoryReply(answers.memoryValues));
}

}  // namespace

bool AnswerFileCheckList(CTestClient& client, const SVerifyAnswers& answers, int timeoutMs) {
    auto list = client.WaitForMessage(FAMILY_GAME, SERVER_FILE_CHECK_LIST, timeoutMs);
    return list && ReplyToCheckList(client, answers, *list);
}

bool AnswerMemoryCheck(CTestClient& client, const SVerifyAnswers& answers, int timeoutMs) {
    auto request = client.WaitForMessage(FAMILY_GAME, SERVER_MEMORY_CHECK, timeoutMs);
    return request && ReplyToMemoryCheck(client, answers);
}

int AnswerPendingChecks(CTestClient& client, const SVerifyAnswers& answers) {
    int answered = 0;
    while (auto list = client.WaitForMessage(FAMILY_GAME, SERVER_FILE_CHECK_LIST, 0)) {
        if (ReplyToCheckList(client, answers, *list)) ++answered;
    }
    while (client.WaitForMessage(FAMILY_GAME, SERVER_MEMORY_CHECK, 0)) {
        if (ReplyToMemoryCheck(client, answers)) ++answered;
    }
    return answered;
}

bool ConnectToServer(CTestClient& client, uint16_t port, int timeoutMs) {
    // A server that is still starting its network has no incoming slots yet for a moment, or no
    // socket at all: its game loop opens the port after the start-up summary may be printed, and
    // a loaded machine can take longer than one attempt lasts (1.5 s). Both are tried again
    // until the time is up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!client.Connect(port)) return false;
        auto outcome = client.WaitForConnection(timeoutMs);
        if (outcome && *outcome == EClientEvent::Accepted) return true;
        const bool again =
            outcome && (*outcome == EClientEvent::NoFreeSlots ||
                        (*outcome == EClientEvent::ConnectionFailed && std::chrono::steady_clock::now() < end));
        if (!again) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool ConnectAndJoin(CTestClient& client, uint16_t port, const SConnectRequest& request, const SVerifyAnswers& answers,
                    int timeoutMs) {
    if (!ConnectToServer(client, port, timeoutMs)) return false;
    if (!client.Send(BuildConnectRequest(request))) return false;
    if (!client.WaitForMessage(FAMILY_GAME, SERVER_CONNECT_ACCEPTED, timeoutMs)) return false;
    if (!AnswerFileCheckList(client, answers, timeoutMs)) return false;
    if (!client.Send(BuildGameRequest(CLIENT_JOIN))) return false;
    return AnswerMemoryCheck(client, answers, timeoutMs);
}
