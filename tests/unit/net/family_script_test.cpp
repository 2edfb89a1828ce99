// Family 136 towards the clients: call arguments and the script data messages, against bytes
// packed by hand (bits fill each byte from the top; c8 is 1+4 bits up to 15; c32 writes a 1 bit
// for each zero high byte, a 0 bit before the rest in little-endian order; float32 and int32
// little-endian).
#include "net/family_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers.h"
#include "net/codec.h"
#include "net/send_triples.h"
#include "script/script_data.h"
#include "world/player_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the written bytes, including the last one when it is partly filled: 37 bits give 5 bytes.
Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

}  // namespace

// Player 3 is allocated for the row that needs an existing player. IDs 4 and 200 and vehicle 0
// name nothing, so they are written as the null argument, 5 bits long.
TEST(FamilyScriptTest, CallArgumentsMatchHandPackedBytes) {
    CPlayerPool* player = AllocatePlayer(3);
    ASSERT_NE(player, nullptr);
    struct Case {
        const char* what;
        void (*write)(CBitWriter& w);
        Bytes bytes;
        // The exact length is compared as well, since zero padding hides it in the bytes: 0x80
        // could be 5 bits or 8.
        size_t bits;
    };
    // Integer -1 is tag 1 (1 0001) and 32 one bits: 8F FF FF FF F8, 37 bits. Delete 300 is 88,
    // sub-ID 2 (1 0010), then 1 1 0 for two zero high bytes, then 2C 01: 32 bits. Delete 0 has
    // three 1 bits for its zero high bytes, and its last byte takes the short form 1 0000, which
    // makes 21 bits.
    const Case cases[] = {
        {"integer -1", [](CBitWriter& w) { WriteCallArgInteger(w, -1); }, {0x8F, 0xFF, 0xFF, 0xFF, 0xF8}, 37},
        {"bool true", [](CBitWriter& w) { WriteCallArgBool(w, true); }, {0xA4}, 6},
        {"float 2.0", [](CBitWriter& w) { WriteCallArgFloat(w, 2.0f); }, {0x90, 0x00, 0x00, 0x02, 0x00}, 37},
        {"vector zero", [](CBitWriter& w) { WriteCallArgVector(w, 0, 0, 0); }, {0xD8, 0x00, 0x00, 0x00, 0x00}, 37},
        {"player 3", [](CBitWriter& w) { WriteCallArgPlayer(w, 3); }, {0xAC, 0xC0}, 10},
        {"missing player", [](CBitWriter& w) { WriteCallArgPlayer(w, 4); }, {0x80}, 5},
        {"player 200", [](CBitWriter& w) { WriteCallArgPlayer(w, 200); }, {0x80}, 5},
        {"missing vehicle", [](CBitWriter& w) { WriteCallArgVehicle(w, 0); }, {0x80}, 5},
        {"empty string", [](CBitWriter& w) { WriteCallArgString(w, ""); }, {0x80}, 5},
        {"null string", [](CBitWriter& w) { WriteCallArgString(w, nullptr); }, {0x80}, 5},
        {"null", [](CBitWriter& w) { WriteCallArgNull(w); }, {0x80}, 5},
        {"no script name", [](CBitWriter& w) { WriteOptionalString(w, nullptr); }, {0x00}, 1},
        {"empty script name", [](CBitWriter& w) { WriteOptionalString(w, ""); }, {0x00}, 1},
        {"delete 300", [](CBitWriter& w) { WriteScriptDataDelete(w, 300); }, {0x88, 0x96, 0x2C, 0x01}, 32},
        {"delete 0", [](CBitWriter& w) { WriteScriptDataDelete(w, 0); }, {0x88, 0x97, 0x80}, 21},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(BytesOf(w), c.bytes) << c.what;
        EXPECT_EQ(w.GetNumberOfBitsUsed(), c.bits) << c.what;
    }
    // A failed EXPECT does not leave the test, so this line is still reached and player 3 does not
    // stay allocated for later tests.
    DeletePlayer(player);
}

// Reads each message back in the order it was written. A field of the wrong width would shift all
// that follow, so the later checks guard the earlier ones too.
TEST(FamilyScriptTest, CallHeadStringsAndDatumMessagesDecode) {
    CBitWriter w;
    WriteClientFunctionCallHead(w, "client.nut", "f", 2);
    WriteCallArgString(w, std::string(200, 'x').c_str());
    WriteCallArgNull(w);
    CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
    EXPECT_EQ(r.ReadUInt8(), 136);
    EXPECT_EQ(r.ReadC8(), 0);
    // The script name is optional: a 1 bit comes before it, and a missing or empty name is a
    // single 0 bit.
    EXPECT_TRUE(r.ReadBit());
    EXPECT_EQ(r.ReadString(128), "client.nut");
    EXPECT_EQ(r.ReadString(128), "f");
    EXPECT_EQ(r.ReadCompactUInt(), 2u);
    EXPECT_EQ(r.ReadC8(), CALL_ARG_STRING);
    EXPECT_EQ(r.ReadString(128), std::string(127, 'x'));  // a long string arrives cut
    // Reading the next tag correctly shows that the cut string was also written short, with no
    // leftover characters in between.
    EXPECT_EQ(r.ReadC8(), CALL_ARG_NULL);
    EXPECT_FALSE(r.IsShort());

    CScriptDatum datum;
    // 70000 does not fit in 16 bits, where it would become 4464, so the test notices an ID that is
    // narrowed on the way.
    datum.id = 70000;
    CopyStringBounded(datum.name, "a", sizeof(datum.name));
    CopyStringBounded(datum.value, "5", sizeof(datum.value));
    CBitWriter add;
    WriteScriptDataAdd(add, datum);
    CBitReader ra(add.GetData(), add.GetNumberOfBytesUsed());
    EXPECT_EQ(ra.ReadUInt8(), 136);
    EXPECT_EQ(ra.ReadC8(), 1);
    EXPECT_EQ(ra.ReadC32(), 70000u);
    EXPECT_EQ(ra.ReadString(128), "a");
    EXPECT_EQ(ra.ReadString(256), "5");
    EXPECT_FALSE(ra.IsShort());

    CBitWriter update;
    WriteScriptDataUpdate(update, datum);
    CBitReader ru(update.GetData(), update.GetNumberOfBytesUsed());
    EXPECT_EQ(ru.ReadUInt8(), 136);
    EXPECT_EQ(ru.ReadC8(), 3);
    EXPECT_EQ(ru.ReadC32(), 70000u);
    // An update has no name field. The ID alone says which datum the new value belongs to.
    EXPECT_EQ(ru.ReadString(256), "5");
    EXPECT_FALSE(ru.IsShort());
}

// A change sent after the list travels on the list's ordered channel, so it can never arrive
// first and be undone by it; a client call stays sequenced.
TEST(FamilyScriptTest, DatumChangesShareTheListChannel) {
    // The changes are compared with the list's own channel, not with a fixed number, so all four
    // can move together but none can move alone.
    const CSendTriple& list = TripleOf(ESend::ScriptDataList);
    for (ESend change : {ESend::ScriptDataAdd, ESend::ScriptDataDelete, ESend::ScriptDataUpdate}) {
        EXPECT_EQ(TripleOf(change).reliability, RELIABLE_ORDERED);
        EXPECT_EQ(TripleOf(change).channel, list.channel);
    }
    // Sequenced delivery drops a message that arrives after a newer one on its channel, so a
    // client call can be lost that way, unlike a datum change.
    EXPECT_EQ(TripleOf(ESend::ClientFunctionCall).reliability, RELIABLE_SEQUENCED);
    EXPECT_EQ(TripleOf(ESend::ClientFunctionCall).channel, CHANNEL_SEQUENCED_0);
}
