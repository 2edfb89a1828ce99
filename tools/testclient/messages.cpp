/*
 * Builds client messages and turns server messages into text for logs and tests. Each builder
 * writes the header first and then the payload fields in the order the receiver must read them,
 * and returns the writer for the caller to send. In the other direction, DescribeServerMessage
 * passes family 127 to DescribeGame, which picks a layout by sub-ID. The same sub-ID can mean
 * different things in each direction, such as 8, so the client and server constants are not
 * interchangeable.
 */
#include "testclient/messages.h"

#include <sstream>

#include "testclient/received.h"

using namespace tc;

CWireWriter BuildConnectRequest(const SConnectRequest& request) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_CONNECT_REQUEST);
    w.WriteString(request.nickname, 64);
    w.WriteC8(request.game);
    w.WriteC8(request.version);
    w.WriteC8(request.minor);
    w.WriteC8(request.build);
    w.WriteCompactUInt(request.networkVersion);
    // The bit tells the reader whether an identifier string follows, so it is written in both
    // cases.
    w.WriteBit(request.hasIdentifier);
    if (request.hasIdentifier) w.WriteString(request.identifier, 42);
    return w;
}

CWireWriter BuildGameRequest(uint8_t subId) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, subId);
    return w;
}

CWireWriter BuildChat(const std::string& text) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_CHAT);
    w.WriteString(text, 128);
    return w;
}

CWireWriter BuildCommand(const std::string& line) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_COMMAND);
    w.WriteString(line, 128);
    return w;
}

CWireWriter BuildPingListSwitch(bool wanted) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_PING_LIST_SWITCH);
    w.WriteBit(wanted);
    return w;
}

CWireWriter BuildChecksumReply(const std::vector<uint32_t>& checksums) {
    // The checksums go into a writer of their own because WriteBlock takes the finished content as
    // a unit. An empty list still sends a block.
    CWireWriter inner;
    for (uint32_t c : checksums) inner.WriteUInt32(c);
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_CHECKSUM_REPLY);
    w.WriteBlock(inner);
    return w;
}

CWireWriter BuildFileNameReply(const std::vector<std::pair<uint8_t, std::string>>& entries) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_FILE_NAME_REPLY);
    // The count is narrowed to 8 bits, so callers must pass at most 255 entries; with 256 it would
    // be sent as 0 in front of 256 entries.
    w.WriteC8(static_cast<uint8_t>(entries.size()));
    for (const auto& e : entries) {
        w.WriteC8(e.first);
        w.WriteString(e.second, 64);
    }
    return w;
}

CWireWriter BuildMemoryReply(const std::vector<uint32_t>& values) {
    CWireWriter w;
    w.WriteHeader(FAMILY_GAME, CLIENT_MEMORY_REPLY);
    w.WriteC32(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) w.WriteC32(v);
    return w;
}

// Reads a 32-bit count and that many strings from the inflated block. A string that runs short is
// added before the check, so names is only meaningful when this returns true.
bool DecodeFileCheckList(const SReceivedMessage& message, std::vector<std::string>& names) {
    names.clear();
    CWireReader r = message.Payload();
    std::vector<uint8_t> plain;
    if (!r.ReadBlock(plain)) return false;
    CWireReader inner(std::move(plain));
    uint32_t count = inner.ReadC32();
    for (uint32_t i = 0; i < count && !inner.IsShort(); ++i) names.push_back(inner.ReadString(128));
    return !inner.IsShort();
}

namespace {

// Writes one line for a known sub-ID and nothing for others. Where a message has several fields
// they are read into locals first, with at most one read inside an output chain, so the read order
// does not depend on how the chain is evaluated.
void DescribeGame(const SReceivedMessage& m, std::ostringstream& out) {
    CWireReader r = m.Payload();
    switch (m.subId) {
        case SERVER_CONNECT_ACCEPTED: {
            unsigned id = r.ReadC8();
            uint32_t wall = r.ReadUInt32();
            uint32_t clock = r.ReadCompactUInt();
            out << "accepted id=" << id << " time=" << wall << " clock=" << clock << " name=" << r.ReadString(128);
            break;
        }
        case SERVER_CONNECT_REJECTED:
            out << "rejected code=" << unsigned(r.ReadC8());
            break;
        case SERVER_HEARTBEAT: {
            uint32_t random = r.ReadCompactUInt();
            out << "heartbeat random=" << random << " clock=" << r.ReadCompactUInt();
            break;
        }
        case SERVER_INFO: {
            std::string name = r.ReadString(128);
            std::string owner = r.ReadString(50);
            unsigned maxPlayers = r.ReadC8();
            out << "server info name=\"" << name << "\" owner=\"" << owner << "\" max_players=" << maxPlayers;
            break;
        }
        case SERVER_OPTIONS: {
            out << "options";
            // Only the first flag gets a space in front, so the eight bits print as one group,
            // such as "options 10110000".
            for (int i = 0; i < 8; ++i) out << (i ? "" : " ") << (r.ReadBit() ? '1' : '0');
            break;
        }
        case SERVER_PING_LIST: {
            out << "ping list";
            // This list has no count, so it is read until fewer than 9 bits remain. The padding of
            // a last byte is at most 7 bits and is never taken for an entry.
            while (r.Remaining() >= 9 && !r.IsShort()) {
                unsigned id = r.ReadC8();
                unsigned ping = r.ReadCompactId();
                // Drops a half-read entry; the reader stays short, so the line still ends with the
                // short mark below.
                if (r.IsShort()) break;
                out << " " << id << ":" << ping;
            }
            break;
        }
        case SERVER_FILE_CHECK_LIST: {
            std::vector<std::string> names;
            // The decoder makes its own reader from the message, so r stays untouched here and a
            // bad block is reported by this branch alone.
            if (DecodeFileCheckList(m, names))
                out << "file check list of " << names.size() << " names";
            else
                out << "file check list (block does not inflate)";
            break;
        }
        case SERVER_MEMORY_CHECK:
            out << "memory check request";
            break;
        case SERVER_PLAYER_JOIN: {
            unsigned id = r.ReadC8();
            out << "player join id=" << id << " name=" << r.ReadString(64);
            break;
        }
        case SERVER_PLAYER_PART: {
            unsigned id = r.ReadC8();
            out << "player part id=" << id << " reason=" << unsigned(r.ReadC8());
            break;
        }
        case SERVER_POOL_COUNTS: {
            unsigned classes = r.ReadC8(), screens = r.ReadC8(), others = r.ReadC8();
            unsigned vehicles = r.ReadCompactId();
            out << "pool counts classes=" << classes << " screens=" << screens << " other_players=" << others
                << " vehicles=" << vehicles;
            break;
        }
        case SERVER_CHAT: {
            unsigned id = r.ReadC8();
            out << "chat from=" << id << " text=" << r.ReadString(128);
            break;
        }
        case SERVER_MESSAGE: {
            std::string text = r.ReadString(128);
            // The colour uses plain bytes, not the C8 form of the ids. Holding them as unsigned
            // makes them print as numbers and not as characters.
            unsigned red = r.ReadUInt8(), green = r.ReadUInt8(), blue = r.ReadUInt8();
            out << "message rgb=" << red << "," << green << "," << blue << " text=" << text;
            break;
        }
        default:
            break;
    }
    // The mark is added only to text already written, so an unknown sub-ID still gives an empty
    // string.
    if (r.IsShort() && out.tellp() > 0) out << " (short)";
}

}  // namespace

std::string DescribeServerMessage(const SReceivedMessage& message) {
    std::ostringstream out;
    if (message.family == FAMILY_GAME) DescribeGame(message, out);
    return out.str();
}

// The keys are the last parameter but the first field on the wire. The position goes out as three
// plain floats, while the velocity uses the vector encoding.
CWireWriter BuildOnFootReport(float x, float y, float z, uint16_t keys) {
    CWireWriter w;
    w.WriteHeader(FAMILY_PLAYER, 10);
    w.WriteUInt16(keys);
    w.WriteFloat(x);
    w.WriteFloat(y);
    w.WriteFloat(z);
    w.WriteVector(0.5f, 0.0f, 0.0f);
    w.WriteFloat(180.0f);
    w.WriteC8(1);
    w.WriteC8(0);
    w.WriteC8(100);
    w.WriteBit(false);
    return w;
}
