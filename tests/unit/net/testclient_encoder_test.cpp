// The test client's encoder against hand-worked vectors, against the server's codec in both
// directions, its zlib helpers against zlib, and the client itself against a bare peer of
// the network library on the loopback interface.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "net/codec.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/script.h"
#include "unit/net/wire_helpers.h"

namespace {

// EXPECT_TRUE only records a parse failure. The test goes on with whatever was parsed, because a
// fatal ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(ParseWireHex(text, out));
    return out;
}

// The same hand-worked vectors as the server codec's table.
TEST(TestClientEncoder, GoldenVectors) {
    struct SCase {
        const char* name;
        std::function<void(CWireWriter&)> write;
        // Bits in the order they are written, grouped for reading. Multi-byte values go low byte
        // first, so 0x1234 is 00110100 (0x34) and then 00010010 (0x12).
        const char* bits;
    };
    // The c forms put a 1 for each leading zero byte, then a flag for a last byte that fits four
    // bits: c8 5 is 1 0101, and c32 0x12345 drops only its top byte. The compact forms start with
    // a size tag. A cuint in the 11 form is stored less 255, so 65536 becomes 0xFF01, 65790 fills
    // 0xFFFF and 65791 needs the full 32 bits. The cint short forms end at -127 and -32766; one
    // lower moves to the next size.
    const std::vector<SCase> cases = {
        {"uint16", [](CWireWriter& w) { w.WriteUInt16(0x1234); }, "00110100 00010010"},
        {"uint64", [](CWireWriter& w) { w.WriteUInt64(0x0102030405060708ull); },
         "00001000 00000111 00000110 00000101 00000100 00000011 00000010 00000001"},
        {"float 1", [](CWireWriter& w) { w.WriteFloat(1.0f); }, "00000000 00000000 10000000 00111111"},
        {"c8 5", [](CWireWriter& w) { w.WriteC8(5); }, "1 0101"},
        {"c8 200", [](CWireWriter& w) { w.WriteC8(200); }, "0 11001000"},
        {"c16 0", [](CWireWriter& w) { w.WriteC16(0); }, "1 1 0000"},
        {"c16 255", [](CWireWriter& w) { w.WriteC16(255); }, "1 0 11111111"},
        {"c16 300", [](CWireWriter& w) { w.WriteC16(300); }, "0 00101100 00000001"},
        {"c32 0", [](CWireWriter& w) { w.WriteC32(0); }, "111 1 0000"},
        {"c32 256", [](CWireWriter& w) { w.WriteC32(256); }, "11 0 00000000 00000001"},
        {"c32 12345", [](CWireWriter& w) { w.WriteC32(0x12345); }, "1 0 01000101 00100011 00000001"},
        {"cid 255", [](CWireWriter& w) { w.WriteCompactId(255); }, "1 11111111"},
        {"cid 256", [](CWireWriter& w) { w.WriteCompactId(256); }, "0 00000000 00000001"},
        {"cuint 255", [](CWireWriter& w) { w.WriteCompactUInt(255); }, "10 11111111"},
        {"cuint 256", [](CWireWriter& w) { w.WriteCompactUInt(256); }, "01 00000000 00000001"},
        {"cuint 65536", [](CWireWriter& w) { w.WriteCompactUInt(65536); }, "11 00000001 11111111"},
        {"cuint 65790", [](CWireWriter& w) { w.WriteCompactUInt(65790); }, "11 11111111 11111111"},
        {"cuint 65791", [](CWireWriter& w) { w.WriteCompactUInt(65791); }, "00 11111111 00000000 00000001 00000000"},
        {"cint 255", [](CWireWriter& w) { w.WriteCompactInt(255); }, "101 11111111"},
        {"cint 256", [](CWireWriter& w) { w.WriteCompactInt(256); }, "011 00000000 00000001"},
        {"cint 65536", [](CWireWriter& w) { w.WriteCompactInt(65536); }, "000 00000000 00000000 00000001 00000000"},
        {"cint -127", [](CWireWriter& w) { w.WriteCompactInt(-127); }, "100 10000001"},
        {"cint -128", [](CWireWriter& w) { w.WriteCompactInt(-128); }, "010 10000000 11111111"},
        {"cint -32766", [](CWireWriter& w) { w.WriteCompactInt(-32766); }, "010 00000010 10000000"},
        {"cint -32767", [](CWireWriter& w) { w.WriteCompactInt(-32767); }, "000 00000001 10000000 11111111 11111111"},
        {"cshort 255", [](CWireWriter& w) { w.WriteCompactShort(255); }, "11 11111111"},
        {"cshort -1", [](CWireWriter& w) { w.WriteCompactShort(-1); }, "10 11111111"},
        {"cshort 256", [](CWireWriter& w) { w.WriteCompactShort(256); }, "00 00000000 00000001"},
        {"cshort -128", [](CWireWriter& w) { w.WriteCompactShort(-128); }, "00 10000000 11111111"},
        {"cvec", [](CWireWriter& w) { w.WriteCompressedVector(1.234f, -0.005f, 327.67f); },
         "1 0 01111011 1  1 1 0000 1  0 11001100 00001100 0"},
        {"vec zero", [](CWireWriter& w) { w.WriteVector(0, 0, 0); }, "00000000 00000000 00000000 00000000"},
        {"vec +z", [](CWireWriter& w) { w.WriteVector(0, 0, 2); },
         "00000000 00000000 00000000 01000000  11111111 01111111  11111111 01111111  11111111 11111111"},
        {"str empty", [](CWireWriter& w) { w.WriteString("", 128); }, "111 1 0000"},
        {"header 127", [](CWireWriter& w) { w.WriteHeader(127, 5); }, "01111111 00000101"},
        {"header 130", [](CWireWriter& w) { w.WriteHeader(130, 5); }, "10000010 1 0101"},
        {"header stamped", [](CWireWriter& w) { w.WriteHeader(128, 1, true, 0x0807060504030201ull); },
         "00011011 00000001 00000010 00000011 00000100 00000101 00000110 00000111 00001000 10000000 00000001"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWireWriter w;
        c.write(w);
        size_t bits = 0;
        std::vector<uint8_t> expected = BitsToBytes(c.bits, &bits);
        // The bit count is checked apart from the bytes because padding can hide a wrong length: 1
        // 0101 and 1 01010 both pad to the byte A8.
        EXPECT_EQ(w.BitCount(), bits);
        EXPECT_EQ(w.Data(), expected);
    }
    // The 28 bits are a 12-bit length and 16 bits of coded text. The length is 111, 0 and
    // 00010000, which is 16: it counts the coded bits, not the two characters.
    CWireWriter hi;
    hi.WriteString("hi", 128);
    EXPECT_EQ(hi.BitCount(), 28u);
    EXPECT_EQ(hi.Data(), Hex("E1 0C 22 B0"));
}

// Every form written by one side and read by the other, over boundary and random values.
TEST(TestClientEncoder, AgreesWithServerCodec) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // These sit on both sides of the points where a form changes size. The last four are -128,
    // -32767, -32766 and -1 when read as signed.
    std::vector<uint32_t> values = {0,          1,          15,         16,        255,        256,
                                    65535,      65536,      65790,      65791,     0x7FFFFFFF, 0x80000000,
                                    0xFFFFFF80, 0xFFFF8001, 0xFFFF8002, 0xFFFFFFFF};
    // The random shift of 0 to 31 spreads the values over all magnitudes. Unshifted 32-bit numbers
    // would almost never be small enough for the short forms.
    for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 32));
    for (uint32_t v : values) {
        SCOPED_TRACE(v);
        const int32_t s = static_cast<int32_t>(v);
        // Dividing by 7 gives fractions that rarely land on a round step. The magnitude reaches
        // about 306 million, so both sides must also agree on vector components far too large for
        // a 16-bit field.
        const float f = static_cast<float>(s) / 7.0f;
        CWireWriter client;
        CBitWriter server;
        // One leading bit pushes all later fields off the byte boundary, so the forms are tested
        // unaligned.
        client.WriteBit(v & 1);
        server.WriteBit(v & 1);
        // The narrow forms take only the low bits of v, so 65791 (0x100FF) is written here as 255.
        client.WriteC8(static_cast<uint8_t>(v)), server.WriteC8(static_cast<uint8_t>(v));
        client.WriteC16(static_cast<uint16_t>(v)), server.WriteC16(static_cast<uint16_t>(v));
        client.WriteC32(v), server.WriteC32(v);
        client.WriteCompactId(static_cast<uint16_t>(v)), server.WriteCompactId(static_cast<uint16_t>(v));
        client.WriteCompactUInt(v), server.WriteCompactUInt(v);
        client.WriteCompactInt(s), server.WriteCompactInt(s);
        client.WriteCompactShort(static_cast<int16_t>(v)), server.WriteCompactShort(static_cast<int16_t>(v));
        // Components are stored in hundredths or, when too large for that, in tenths, with a
        // trailing bit to tell which. In the vectors above 1.234 becomes 123 with a 1, and 327.67
        // becomes 3276 with a 0.
        client.WriteCompressedVector(f, -f / 10, f / 1000), server.WriteCompressedVector(f, -f / 10, f / 1000);
        // The length goes first as a float, then the direction scaled to 16 bits per axis, where 0
        // is 0x7FFF and 1 is 0xFFFF. A zero vector is the length alone.
        client.WriteVector(f, 1.0f, -f), server.WriteVector(f, 1.0f, -f);
        client.WriteFloat(f), server.WriteFloat(f);
        // A mismatch here ends the test, since reading back streams that already differ would only
        // add noise.
        ASSERT_EQ(client.BitCount(), server.GetNumberOfBitsUsed());
        ASSERT_EQ(client.Data(),
                  std::vector<uint8_t>(server.GetData(), server.GetData() + server.GetNumberOfBytesUsed()));

        // Each reader gets the other side's bytes. The stream carries no field tags, so the reads
        // below must follow the order of the writes above exactly.
        CBitReader serverReads(client.Data().data(), client.Data().size());
        CWireReader clientReads(server.GetData(), server.GetNumberOfBytesUsed());
        EXPECT_EQ(serverReads.ReadBit(), clientReads.ReadBit());
        EXPECT_EQ(serverReads.ReadC8(), clientReads.ReadC8());
        EXPECT_EQ(serverReads.ReadC16(), clientReads.ReadC16());
        // Forms that keep the whole value are compared with v itself. Comparing the two readers
        // alone would miss an error that both share.
        EXPECT_EQ(serverReads.ReadC32(), v);
        EXPECT_EQ(clientReads.ReadC32(), v);
        EXPECT_EQ(serverReads.ReadCompactId(), clientReads.ReadCompactId());
        EXPECT_EQ(serverReads.ReadCompactUInt(), v);
        EXPECT_EQ(clientReads.ReadCompactUInt(), v);
        EXPECT_EQ(serverReads.ReadCompactInt(), s);
        EXPECT_EQ(clientReads.ReadCompactInt(), s);
        EXPECT_EQ(serverReads.ReadCompactShort(), static_cast<int16_t>(v));
        EXPECT_EQ(clientReads.ReadCompactShort(), static_cast<int16_t>(v));
        // The vector forms lose precision, so the two readers are compared with each other and not
        // with f. The comparison is exact: both must do the same float arithmetic.
        float a[3], b[3];
        serverReads.ReadCompressedVector(a[0], a[1], a[2]);
        clientReads.ReadCompressedVector(b[0], b[1], b[2]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]);
        serverReads.ReadVector(a[0], a[1], a[2]);
        clientReads.ReadVector(b[0], b[1], b[2]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]);
        EXPECT_EQ(serverReads.ReadFloat(), f);
        EXPECT_EQ(clientReads.ReadFloat(), f);
        // A reader that ran out of input would hand back made-up values, so neither may report its
        // data as too short.
        EXPECT_FALSE(serverReads.IsShort());
        EXPECT_FALSE(clientReads.IsShort());
        // EXPECT does not leave the loop, so without this one broken form could report a failure
        // for each of some 2000 values.
        if (HasFailure()) break;
    }
}

TEST(TestClientEncoder, StringsAndBlocksCrossOver) {
    // The last text is longer than the 128 limit used below, to test truncation.
    const std::string texts[] = {"", "hi", "Hello, [#FF0000]world", std::string(300, 'z')};
    for (const std::string& t : texts) {
        CWireWriter client;
        client.WriteString(t, 128);
        CBitReader serverReads(client.Data().data(), client.Data().size());
        // The limit counts a terminator, so 128 leaves room for 127 characters: the 300-letter
        // text comes back as 127, and the shorter ones whole.
        EXPECT_EQ(serverReads.ReadString(128), t.substr(0, 127));
        CBitWriter server;
        // The extra bit makes the client read the string from an unaligned position.
        server.WriteBit(true);
        server.WriteString(t, 128);
        CWireReader clientReads(server.GetData(), server.GetNumberOfBytesUsed());
        EXPECT_TRUE(clientReads.ReadBit());
        EXPECT_EQ(clientReads.ReadString(128), t.substr(0, 127));
    }

    // This makes 400,000 bytes of varied words, more than the 65,535 that one stored deflate block
    // can hold, yet below the 1,048,576 limit given to the reader.
    CWireWriter clientInner;
    for (uint32_t i = 0; i < 100000; ++i) clientInner.WriteUInt32(i * 2654435761u);
    CWireWriter clientBlock;
    clientBlock.WriteBit(true);  // blocks travel unaligned
    clientBlock.WriteBlock(clientInner);
    CBitReader serverReads(clientBlock.Data().data(), clientBlock.Data().size());
    EXPECT_TRUE(serverReads.ReadBit());
    CBitWriter plain;
    ASSERT_EQ(serverReads.ReadCompressedBlock(plain, 1u << 20), clientInner.Data().size());
    EXPECT_EQ(std::vector<uint8_t>(plain.GetData(), plain.GetData() + plain.GetNumberOfBytesUsed()),
              clientInner.Data());

    CBitWriter serverInner;
    // Values 0 to 255 take 10 bits and 256 to 299 take 18, so the block holds fields that do not
    // line up with bytes, in a pattern that repeats and compresses well.
    for (uint32_t i = 0; i < 5000; ++i) serverInner.WriteCompactUInt(i % 300);
    CBitWriter serverBlock;
    serverBlock.WriteBit(false);
    serverBlock.WriteCompressedBlock(serverInner);
    CWireReader clientReads(serverBlock.GetData(), serverBlock.GetNumberOfBytesUsed());
    EXPECT_FALSE(clientReads.ReadBit());
    std::vector<uint8_t> out;
    ASSERT_TRUE(clientReads.ReadBlock(out));
    EXPECT_EQ(out,
              std::vector<uint8_t>(serverInner.GetData(), serverInner.GetData() + serverInner.GetNumberOfBytesUsed()));
}

// Checks both directions against zlib: the client inflates what zlib packed, and zlib unpacks what
// the client stored.
TEST(TestClientZlib, InflatesWhatZlibWrites) {
    std::mt19937 random(7);
    // Random bytes hardly compress, and 70,000 of them exceed the 65,535-byte limit of a stored
    // block, so stored data must span several blocks.
    std::string noise(70000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "vehicle " + std::to_string(i % 97) + " at (" + std::to_string(i) + ");";
    for (const std::string& source : {std::string(), std::string("a"), std::string(100000, 'x'), noise, text}) {
        // Level 0 only stores, while 1, 6 and 9 compress with rising effort, so the inflater meets
        // different block kinds.
        for (int level : {0, 1, 6, 9}) {
            SCOPED_TRACE(std::to_string(source.size()) + " level " + std::to_string(level));
            // compressBound gives the worst-case size. compress2 then overwrites length with the
            // real one, so the calls below pass length and not packed.size(), which would include
            // unused bytes.
            uLongf length = compressBound(source.size());
            std::vector<uint8_t> packed(length);
            ASSERT_EQ(
                compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(source.data()), source.size(), level),
                Z_OK);
            std::vector<uint8_t> out;
            ASSERT_TRUE(WireZlibInflate(packed.data(), length, out, source.size()));
            EXPECT_EQ(std::string(out.begin(), out.end()), source);
            // The output limit is exact: a limit equal to the source size passes and one byte less
            // fails. Empty input is skipped because size() - 1 would wrap round to the largest
            // size_t.
            if (!source.empty()) EXPECT_FALSE(WireZlibInflate(packed.data(), length, out, source.size() - 1));
        }
        std::vector<uint8_t> stored = WireZlibStore(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        // The spare byte gives uncompress a real buffer even when the source is empty.
        std::vector<uint8_t> back(source.size() + 1);
        uLongf n = back.size();
        ASSERT_EQ(uncompress(back.data(), &n, stored.data(), stored.size()), Z_OK);
        EXPECT_EQ(std::string(back.begin(), back.begin() + n), source);
    }
}

TEST(TestClientZlib, RejectsDamagedStreams) {
    // The repeated phrase lets level 9 use a back reference, so the damage below can hit lengths
    // and distances as well as literals.
    const std::string source = "the quick brown fox jumps over the lazy dog, the quick brown fox";
    uLongf length = compressBound(source.size());
    std::vector<uint8_t> packed(length);
    compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(source.data()), source.size(), 9);
    // Trimming to the real length makes the last four bytes the Adler-32 checksum, which the steps
    // below rely on.
    packed.resize(length);
    std::vector<uint8_t> out;
    // Tries each proper prefix, from no bytes at all to a stream that lacks only the last checksum
    // byte.
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_FALSE(WireZlibInflate(packed.data(), cut, out, 1000)) << cut;
    std::vector<uint8_t> badAdler = packed;
    badAdler.back() ^= 1;
    EXPECT_FALSE(WireZlibInflate(badAdler.data(), badAdler.size(), out, 1000));
    std::vector<uint8_t> badHeader = packed;
    // The low four bits of the first byte name the method, and 8 is deflate, so 0x79 names an
    // unknown one. It also breaks the header check: 0x78DA is a multiple of 31 and 0x79DA is not.
    badHeader[0] = 0x79;
    EXPECT_FALSE(WireZlibInflate(badHeader.data(), badHeader.size(), out, 1000));
    // Every single-bit flip is either rejected or caught by the checksum, never a crash.
    for (size_t i = 2; i < packed.size() - 4; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> flipped = packed;
            flipped[i] ^= static_cast<uint8_t>(1 << bit);
            // Success is allowed, because a flip may touch only unused padding bits, but then the
            // output must equal the source.
            if (WireZlibInflate(flipped.data(), flipped.size(), out, 1000))
                EXPECT_EQ(std::string(out.begin(), out.end()), source);
        }
    }
}

TEST(TestClientEncoder, ParsesReceivedHeaders) {
    struct SCase {
        const char* hex;
        bool ok;
        uint8_t family, subId;
        bool timestamp;
        // The bit where the payload starts, which need not be on a byte boundary.
        size_t payloadBit;
    };
    // For 82 A8 the family takes 8 bits and the sub-id 5 (1 0101), so the payload starts at bit
    // 13. With a timestamp, 9 bytes come first: 72 + 8 + 5 gives 85 for family 135. Family 127 has
    // a whole-byte sub-id, giving 88. The rejected rows are an unexpected first byte, a missing
    // sub-id and a cut-off timestamp.
    const SCase cases[] = {
        {"7F 04 AA", true, 127, 4, false, 16},
        {"1B 01 00 00 00 00 00 00 00 87 98", true, 135, 3, true, 85},
        {"1B 01 00 00 00 00 00 00 00 7F 03", true, 127, 3, true, 88},
        {"82 A8", true, 130, 5, false, 13},
        {"10 00", false, 0, 0, false, 0},
        {"7F", false, 0, 0, false, 0},
        {"1B 01 02", false, 0, 0, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.hex);
        std::vector<uint8_t> data = Hex(c.hex);
        SReceivedMessage m;
        ASSERT_EQ(ParseReceivedMessage(data.data(), data.size(), m), c.ok);
        // For a rejected message only the return value counts; the contents of m are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(m.family, c.family);
        EXPECT_EQ(m.subId, c.subId);
        EXPECT_EQ(m.hasTimestamp, c.timestamp);
        EXPECT_EQ(m.payloadBit, c.payloadBit);
        if (c.timestamp) EXPECT_EQ(m.timestamp, 1u);
    }
}

TEST(TestClientEncoder, ConnectRequestReadsBackWithServerCodec) {
    SConnectRequest request;
    request.nickname = "[#FF0000]Tester";
    request.networkVersion = 50;
    CWireWriter w = BuildConnectRequest(request);
    CBitReader r(w.Data().data(), w.Data().size());
    SMessageHeader h;
    // Reading the header also moves r to the first payload bit, so the reads below must follow the
    // order in which the request was built.
    ASSERT_TRUE(ReadMessageHeader(r, h));
    EXPECT_EQ(h.family, 127);
    EXPECT_EQ(h.subId, 0);
    EXPECT_EQ(r.ReadString(64), request.nickname);
    // The test sets only the nickname and the network version. The other values expected here come
    // from the defaults in SConnectRequest or from BuildConnectRequest, so a change there must be
    // matched here.
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_EQ(r.ReadC8(), 0);
    EXPECT_EQ(r.ReadC8(), 17);
    EXPECT_EQ(r.ReadCompactUInt(), 50u);
    EXPECT_TRUE(r.ReadBit());
    EXPECT_EQ(r.ReadString(42), std::string(40, 'A'));
    EXPECT_FALSE(r.IsShort());
}

// A bare peer of the network library standing in for the server.
class CLoopbackServer {
public:
    // Port 0 lets the system choose a free port, which is read back after start-up so that tests
    // do not collide. A constructor cannot return a failure, so each test checks Ok() before it
    // relies on the server.
    explicit CLoopbackServer(const char* password) {
        m_peer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor socket(0, "127.0.0.1");
        m_ok = m_peer->Startup(32, &socket, 1) == RakNet::RAKNET_STARTED;
        // The library accepts no incoming connections until this is raised.
        m_peer->SetMaximumIncomingConnections(32);
        m_peer->SetIncomingPassword(password, static_cast<int>(strlen(password)));
        m_port = m_peer->GetMyBoundAddress().GetPort();
    }
    // The peer is owned here. Shutdown gets up to 100 ms to send what is pending, and then the
    // instance goes back to the library that made it.
    ~CLoopbackServer() {
        m_peer->Shutdown(100);
        RakNet::RakPeerInterface::DestroyInstance(m_peer);
    }
    bool Ok() const { return m_ok && m_port != 0; }
    uint16_t Port() const { return m_port; }
    // The pointer is only lent and is valid no longer than this object.
    RakNet::RakPeerInterface* Peer() { return m_peer; }

    // The next packet whose first byte is `id`, within the time-out.
    bool WaitFor(uint8_t id, int timeoutMs, std::vector<uint8_t>* data = nullptr,
                 RakNet::SystemAddress* from = nullptr) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // Packets with another id are thrown away, so callers must wait for ids in the order
            // they arrive. Packets behind the match stay queued for the next call.
            for (RakNet::Packet* p = m_peer->Receive(); p; p = m_peer->Receive()) {
                bool match = p->length > 0 && p->data[0] == id;
                // The bytes and the address must be copied before DeallocatePacket, which ends the
                // life of the packet.
                if (match && data) data->assign(p->data, p->data + p->length);
                if (match && from) *from = p->systemAddress;
                m_peer->DeallocatePacket(p);
                if (match) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    RakNet::RakPeerInterface* m_peer;
    bool m_ok = false;
    uint16_t m_port = 0;
};

TEST(TestClientThread, ConnectsSendsReceivesAndReportsEvents) {
    CLoopbackServer server("secret");
    ASSERT_TRUE(server.Ok());
    // Declared before the clients that are given its address, so it is destroyed after them.
    std::ostringstream log;

    CTestClient wrong("wrong");
    wrong.SetLog(&log);
    ASSERT_TRUE(wrong.Connect(server.Port(), "nope"));
    EXPECT_EQ(wrong.WaitForConnection(5000), EClientEvent::InvalidPassword);

    CTestClient client("right");
    client.SetLog(&log);
    // Sending before any connection exists must return false.
    EXPECT_FALSE(client.Send(BuildChat("too early")));
    ASSERT_TRUE(client.Connect(server.Port(), "secret"));
    ASSERT_EQ(client.WaitForConnection(5000), EClientEvent::Accepted);
    // The client's address as the server sees it, needed to send to this client and to close its
    // connection.
    RakNet::SystemAddress clientAddress;
    ASSERT_TRUE(server.WaitFor(ID_NEW_INCOMING_CONNECTION, 5000, nullptr, &clientAddress));

    CWireWriter chat = BuildChat("hello");
    ASSERT_TRUE(client.Send(chat));
    std::vector<uint8_t> got;
    ASSERT_TRUE(server.WaitFor(127, 5000, &got));
    EXPECT_EQ(got, chat.Data());

    // Server messages, one of them timestamped, queue up and are taken by kind.
    CBitWriter info;
    BeginGameMessage(tc::SERVER_INFO, info, true);
    info.WriteString("Test server", 128);
    info.WriteString("owner", 50);
    info.WriteC8(32);
    CBitWriter part;
    BeginGameMessage(tc::SERVER_PLAYER_PART, part);
    part.WriteC8(3);
    part.WriteC8(1);
    // The player part is sent first on the same ordered channel, yet the test asks for the server
    // info first. That shows that waiting for one kind leaves the other in the queue.
    server.Peer()->Send(&part.GetStream(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false);
    server.Peer()->Send(&info.GetStream(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false);
    std::optional<SReceivedMessage> m = client.WaitForMessage(127, tc::SERVER_INFO, 5000);
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(m->hasTimestamp);
    CWireReader r = m->Payload();
    EXPECT_EQ(r.ReadString(128), "Test server");
    // A message is handed out once, so a second wait for the same kind must time out.
    EXPECT_FALSE(client.WaitForMessage(127, tc::SERVER_INFO, 50).has_value());
    std::optional<SReceivedMessage> p = client.WaitForMessage(127, tc::SERVER_PLAYER_PART, 1000);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(DescribeServerMessage(*p), "player part id=3 reason=1");
    EXPECT_NE(log.str().find("server info name=\"Test server\" owner=\"owner\" max_players=32"), std::string::npos);

    // The second argument asks for a notice to the client, which is why the event is Disconnected
    // and not Lost.
    server.Peer()->CloseConnection(clientAddress, true);
    EXPECT_TRUE(client.WaitForEvent(EClientEvent::Disconnected, 5000));
    EXPECT_FALSE(client.IsConnected());
}

TEST(TestClientThread, ManyClientsInOneProcess) {
    CLoopbackServer server("");
    ASSERT_TRUE(server.Ok());
    constexpr int COUNT = 12;
    // Sized before the threads start, so each one fills only its own slot and no lock is needed.
    std::vector<std::unique_ptr<CTestClient>> clients(COUNT);
    std::vector<std::thread> threads;
    // The elements are int because vector<bool> packs neighbours into shared bytes, and writes
    // from different threads would then race.
    std::vector<int> accepted(COUNT, 0);
    for (int i = 0; i < COUNT; ++i) {
        threads.emplace_back([&, i] {
            clients[i] = std::make_unique<CTestClient>("c" + std::to_string(i));
            clients[i]->SetLog(nullptr);
            if (clients[i]->Connect(server.Port()) && clients[i]->WaitForConnection(10000) == EClientEvent::Accepted)
                accepted[i] = clients[i]->Send(BuildGameRequest(tc::CLIENT_JOIN)) ? 1 : 0;
        });
    }
    // Joining comes first, so the results are read after all the writes are done.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < COUNT; ++i) EXPECT_EQ(accepted[i], 1) << i;
    int joins = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each WaitFor call yields at most one message, so the loop counts one join at a time and
    // gives up after ten seconds.
    while (joins < COUNT && std::chrono::steady_clock::now() < end)
        if (server.WaitFor(127, 100)) ++joins;
    EXPECT_EQ(joins, COUNT);
    threads.clear();
    // The clients are also destroyed at the same time on separate threads, so their teardown is
    // tested in parallel as well as their start.
    for (int i = 0; i < COUNT; ++i) threads.emplace_back([&, i] { clients[i].reset(); });
    for (std::thread& t : threads) t.join();
}

// Each way a connection attempt or a connection ends reaches the client as its event.
TEST(TestClientThread, ReportsRefusalsAndLoss) {
    struct SCase {
        const char* name;
        // Runs on the started server before any client connects.
        std::function<void(CLoopbackServer&)> prepare;
        // When set, a first client connects and stays, so that a server limited to one connection
        // is full for the second.
        bool occupySlot;
        EClientEvent expected;
    };
    const SCase cases[] = {
        {"banned", [](CLoopbackServer& s) { s.Peer()->AddToBanList("127.0.0.1"); }, false, EClientEvent::Banned},
        {"full", [](CLoopbackServer& s) { s.Peer()->SetMaximumIncomingConnections(1); }, true,
         EClientEvent::NoFreeSlots},
        {"wrong password", [](CLoopbackServer&) {}, false, EClientEvent::InvalidPassword},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new server, so a ban or a limit does not carry over to the next.
        CLoopbackServer server("pw");
        ASSERT_TRUE(server.Ok());
        c.prepare(server);
        CTestClient first("first");
        first.SetLog(nullptr);
        if (c.occupySlot) {
            ASSERT_TRUE(first.Connect(server.Port(), "pw"));
            ASSERT_EQ(first.WaitForConnection(5000), EClientEvent::Accepted);
        }
        CTestClient client("second");
        client.SetLog(nullptr);
        // The password is wrong only in the case that expects that refusal; the others must be
        // refused for their own reason.
        ASSERT_TRUE(client.Connect(server.Port(), c.expected == EClientEvent::InvalidPassword ? "x" : "pw"));
        std::optional<EClientEvent> result = client.WaitForConnection(5000);
        // A time-out leaves the result empty, so this must stop the test before the value is read.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected) << ClientEventName(*result);
        EXPECT_TRUE(IsConnectionRefusal(*result));
        EXPECT_FALSE(client.IsConnected());
    }

    // Nobody listening: the attempt fails after its retries.
    uint16_t deadPort;
    {
        CLoopbackServer gone("");
        // Only the port number outlives the block. The server's destructor releases the port
        // before the client tries it.
        deadPort = gone.Port();
    }
    CTestClient nobody("nobody");
    nobody.SetLog(nullptr);
    ASSERT_TRUE(nobody.Connect(deadPort));
    EXPECT_EQ(nobody.WaitForConnection(10000), EClientEvent::ConnectionFailed);

    // A server that vanishes without a word is lost after the client's time-out.
    CTestClient survivor("survivor");
    survivor.SetLog(nullptr);
    // One second keeps the test short and well inside the ten seconds allowed for the Lost event.
    survivor.SetTimeoutMs(1000);
    {
        CLoopbackServer server("");
        ASSERT_TRUE(server.Ok());
        ASSERT_TRUE(survivor.Connect(server.Port()));
        ASSERT_EQ(survivor.WaitForConnection(5000), EClientEvent::Accepted);
        // A zero wait sends the client no notice, so only silence tells it that the server is
        // gone. The destructor later calls Shutdown again on the stopped peer.
        server.Peer()->Shutdown(0);
    }
    EXPECT_TRUE(survivor.WaitForEvent(EClientEvent::Lost, 10000));
    EXPECT_FALSE(survivor.IsConnected());
}

// The runner against a peer that answers each game message (and a timestamped 128/3) with
// an empty 127/4.
TEST(TestClientThread, ScriptedSteps) {
    CLoopbackServer server("pw");
    ASSERT_TRUE(server.Ok());
    std::atomic<bool> stop{false};
    std::atomic<int> gameMessages{0};
    // This thread takes all the server's packets, so the test must not call server.WaitFor while
    // it runs. Until the join below only EXPECT is used: an ASSERT would return early and destroy
    // a running std::thread, which ends the process.
    std::thread answer([&] {
        while (!stop) {
            for (RakNet::Packet* p = server.Peer()->Receive(); p; p = server.Peer()->Receive()) {
                // Eleven bytes are the timestamp id 27, eight bytes of time, and then 128 and 3 at
                // offsets 9 and 10.
                const bool stamped = p->length == 11 && p->data[0] == 27 && p->data[9] == 128 && p->data[10] == 3;
                if ((p->length >= 2 && p->data[0] == 127) || stamped) {
                    ++gameMessages;
                    CBitWriter reply;
                    // Only a header is written, so the reply has no payload.
                    BeginGameMessage(tc::SERVER_INFO, reply);
                    server.Peer()->Send(&reply.GetStream(), HIGH_PRIORITY, RELIABLE, 0, p->systemAddress, false);
                }
                server.Peer()->DeallocatePacket(p);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::string port = std::to_string(server.Port());
    struct SCase {
        std::vector<std::string> steps;
        bool ok;
        // Counts from 1 and includes blank lines, so an empty line followed by a bad one gives 2.
        // It is 0 when the script succeeds.
        size_t failedStep;
    };
    // A refused connection passes if the script expects that event. The failing rows cover an
    // answer that never comes, an answer that expect_none forbids, an unknown command, a family
    // above 255, an odd number of hex digits and a missing time-out.
    const SCase cases[] = {
        {{"# a comment", "connect " + port + " pw", "expect_event accepted 5000", "send 127 31 E1 0C 22 B0",
          "expect 127 4 5000", "expect_none 127 4 50", "send_raw 7F 0E", "expect 127 4 5000", "send_stamped 128 3",
          "expect 0x7F 4 5000", "wait 5", "disconnect"},
         true,
         0},
        {{"connect " + port + " bad", "expect_event invalid_password 5000"}, true, 0},
        {{"connect " + port + " pw", "expect_event accepted 5000", "expect 127 9 100"}, false, 3},
        {{"connect " + port + " pw", "expect_event accepted 5000", "send 127 4", "expect_none 127 4 3000"}, false, 4},
        {{"", "fly 1"}, false, 2},
        {{"send 300 1"}, false, 1},
        {{"send 127 1 ABC"}, false, 1},
        {{"expect 127 1"}, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.steps.back());
        // A new client for each script keeps messages and events of one case out of the next.
        CTestClient client("script");
        client.SetLog(nullptr);
        std::ostringstream log;
        SScriptResult result = RunClientScript(client, c.steps, log);
        EXPECT_EQ(result.ok, c.ok) << log.str();
        EXPECT_EQ(result.failedStep, c.failedStep) << log.str();
    }
    // The thread uses the server, so it must be stopped and joined before the server is destroyed
    // at the end of the test.
    stop = true;
    answer.join();
    // The first script sends three messages that are answered (send, send_raw and send_stamped)
    // and the fourth script sends one, which makes four.
    EXPECT_GE(gameMessages.load(), 4);
}

}  // namespace
