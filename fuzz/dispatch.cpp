// Feeds arbitrary received messages to the dispatcher. The first input byte picks the sender's
// system index (0..7; 7 is never a player) and whether he is accepted and joined; the rest is the
// message as the network library would hand it over.
#include "net/dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/log.h"
#include "net/codec.h"
#include "world/player_pool.h"

namespace {

void ReadEverything(CPlayerPool& player, CBitReader& in) {
    const uint8_t a = in.ReadC8();
    const uint16_t b = in.ReadUInt16();
    const uint32_t c = in.ReadC32();
    in.ReadFloat();
    const bool bit = in.ReadBit();
    player.m_keys = static_cast<uint16_t>(player.m_keys + a + b + c + bit);
}

CHandlerRow MakeRow(uint8_t sub, ConnState state) {
    return CHandlerRow{sub, state, &ReadEverything, "fuzz"};
}

std::vector<CHandlerRow> g_rows[8];

const RakNet::RakNetGUID kGuids[] = {RakNet::RakNetGUID(1), RakNet::RakNetGUID(2), RakNet::RakNetGUID(3),
                                     RakNet::RakNetGUID(4)};

void Setup() {
    const uint8_t families[] = {127, 128, 129, 131, 132, 133, 136, 137};
    for (size_t f = 0; f < 8; ++f) {
        for (int sub = 0; sub < 256; sub += 3)
            g_rows[f].push_back(MakeRow(static_cast<uint8_t>(sub), static_cast<ConnState>(sub % 3)));
        RegisterFamilyHandlers(families[f], g_rows[f].data(), g_rows[f].size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Connection events print and log; keep them out of the fuzzer's way.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    SetLogPaths("/dev/null", "/dev/null");
    Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const uint16_t index = control & 7;
    for (uint8_t id = 0; id < 4; ++id) {
        CPlayerPool* player = LookupPlayer(id);
        if (!player) {
            player = AllocatePlayer(id);
            if (!player) return 0;
            player->m_guid = kGuids[id];
        }
        player->m_accepted = (control & 0x08) != 0;
        player->m_joined = (control & 0x10) != 0;
    }
    std::vector<uint8_t> bytes(data + 1, data + size);
    CIncomingMessage message;
    message.data = bytes.data();
    message.length = bytes.size();
    message.systemIndex = index;
    message.guid = index < 4 ? kGuids[index] : RakNet::RakNetGUID(index);
    message.address = RakNet::SystemAddress("127.0.0.1", static_cast<unsigned short>(4000 + index));
    DispatchMessage(message);
    if (control & 0x80) ReleaseAllPlayers();
    return 0;
}
