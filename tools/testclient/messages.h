#pragma once
// Client messages the tests send most, and readable forms of the server messages the
// client knows, built with the test client's own encoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testclient/encoder.h"

struct SReceivedMessage;

// Identifiers the tests name, in a namespace of their own so that they never meet the
// server's constants in a binary that links both.
namespace tc {

constexpr uint8_t FAMILY_GAME = 127;
constexpr uint8_t FAMILY_PLAYER = 128;
constexpr uint8_t FAMILY_VEHICLE = 129;

// Family 127 sub-IDs a client sends.
enum : uint8_t {
    CLIENT_CONNECT_REQUEST = 0,
    CLIENT_SCRIPT_DATA_REQUEST = 5,
    CLIENT_PING_LIST_SWITCH = 7,
    CLIENT_CHECKSUM_REPLY = 8,
    CLIENT_FILE_NAME_REPLY = 9,
    CLIENT_MEMORY_REPLY = 10,
    CLIENT_JOIN = 14,
    CLIENT_CRASH = 16,
    CLIENT_CHAT = 31,
    CLIENT_COMMAND = 33,
};

// Family 127 sub-IDs the server sends.
enum : uint8_t {
    SERVER_CONNECT_ACCEPTED = 1,
    SERVER_CONNECT_REJECTED = 2,
    SERVER_HEARTBEAT = 3,
    SERVER_INFO = 4,
    SERVER_OPTIONS = 6,
    SERVER_PING_LIST = 7,
    SERVER_FILE_CHECK_LIST = 8,
    SERVER_MEMORY_CHECK = 10,
    SERVER_PLAYER_JOIN = 14,
    SERVER_PLAYER_PART = 15,
    SERVER_POOL_COUNTS = 17,
    SERVER_CHAT = 31,
    SERVER_MESSAGE = 32,
};

}  // namespace tc

// Tests written before the namespace name these identifiers unqualified; nothing else in a
// test binary defines them.
using namespace tc;

struct SConnectRequest {
    std::string nickname = "Tester";
    uint8_t game = 1;
    uint8_t version = 1;
    uint8_t minor = 0;
    uint8_t build = 17;
    uint32_t networkVersion = 50;
    bool hasIdentifier = true;
    std::string identifier = std::string(40, 'A');  // 40 characters
};

CWireWriter BuildConnectRequest(const SConnectRequest& request);
// A family-127 message with no payload (join 14, crash 16, the list requests 18-30, ...).
CWireWriter BuildGameRequest(uint8_t subId);
CWireWriter BuildChat(const std::string& text);
CWireWriter BuildCommand(const std::string& line);
CWireWriter BuildPingListSwitch(bool wanted);
// Block of one uint32 per listed file, then the client library's.
CWireWriter BuildChecksumReply(const std::vector<uint32_t>& checksums);
CWireWriter BuildFileNameReply(const std::vector<std::pair<uint8_t, std::string>>& entries);
CWireWriter BuildMemoryReply(const std::vector<uint32_t>& values);
// An on-foot sync report (family 128, sub-ID 10) at the position with the keys held; the rest
// is fixed: velocity (0.5, 0, 0), heading 180, foot state 1, weapon 0, health 100, no armour.
CWireWriter BuildOnFootReport(float x, float y, float z, uint16_t keys);

// The names of the server's file check list (127/8) as they travel (base64 text); false
// when the block does not inflate.
bool DecodeFileCheckList(const SReceivedMessage& message, std::vector<std::string>& names);

// A readable form of a known server message ("accepted id=0 name=Tester"), or empty.
std::string DescribeServerMessage(const SReceivedMessage& message);
