#pragma once
// A client that passes the server's verification: it answers the file check list with the
// checksums the server expects, reports the game's in-memory file names, and answers every
// memory check. Tests use it to keep players connected past the verification time-outs.
//
// Threads: as CTestClient; the functions wait on that client's queue.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testclient/messages.h"

class CTestClient;

struct SVerifyAnswers {
    // Checksum to report per listed name (the name as the server lists it).
    std::map<std::string, uint32_t> checksums;
    // For names not in the map: when filesRoot is set, the checksum of filesRoot + "/QF/" + name
    // (the server's own copy, 0 when missing); otherwise defaultChecksum.
    std::string filesRoot;
    uint32_t defaultChecksum = 0;
    uint32_t libraryChecksum = 0;
    // The in-memory file names (index, name); the game's eight by default.
    std::vector<std::pair<uint8_t, std::string>> fileNames = DefaultMemoryFileNames();
    // Values of the memory reply (none by default, which passes).
    std::vector<uint32_t> memoryValues;
    // False: memory checks are left unanswered.
    bool answerMemory = true;

    static std::vector<std::pair<uint8_t, std::string>> DefaultMemoryFileNames();
};

// The base64 text of a check list name back to the name (the text may end early: a long name
// travels cut, and then only its first part comes back).
std::string DecodeCheckListName(const std::string& text);

// Checksum of a file as the game computes it (the network library's file hash); 0 when missing.
uint32_t ClientFileChecksum(const std::string& path);

// Waits for the check list (127/8) and sends the checksum reply and the file-name reply.
bool AnswerFileCheckList(CTestClient& client, const SVerifyAnswers& answers, int timeoutMs = 5000);
// Waits for a memory check request (127/10) and answers it (unless answerMemory is false).
bool AnswerMemoryCheck(CTestClient& client, const SVerifyAnswers& answers, int timeoutMs = 5000);
// Answers every check list and memory request received so far; gives how many were answered.
int AnswerPendingChecks(CTestClient& client, const SVerifyAnswers& answers);

// Connects at the network level, retrying while a starting server has no free slot yet.
bool ConnectToServer(CTestClient& client, uint16_t port, int timeoutMs = 5000);

// The whole way in: connect, send the connect request, wait for the accept, pass the file
// checks, send the join notice and answer the memory check that follows. False at the first
// step that fails.
bool ConnectAndJoin(CTestClient& client, uint16_t port, const SConnectRequest& request,
                    const SVerifyAnswers& answers = SVerifyAnswers(), int timeoutMs = 5000);
