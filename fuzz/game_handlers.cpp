// Family-127 client messages handled after the handshake (script data request, ping-list
// switch, chat and command lines), fed through the dispatcher for an accepted player. The
// first input byte picks the sub-ID, the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "net/dispatch.h"
#include "net/family_game_handlers.h"
#include "world/player_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPlayerPool* player = [] {
        g_settings.output_console = false;  // the log stays closed: no banner was written
        RegisterGameMessageHandlers();
        CPlayerPool* p = AllocatePlayer(0);
        p->m_accepted = true;
        return p;
    }();
    if (size == 0) return 0;
    static const uint8_t kSubIds[] = {5, 7, 31, 33};
    std::vector<uint8_t> message;
    message.push_back(127);
    message.push_back(kSubIds[data[0] % 4]);
    message.insert(message.end(), data + 1, data + size);

    CIncomingMessage m;
    m.data = message.data();
    m.length = message.size();
    m.systemIndex = player->Id();
    m.guid = player->m_guid;
    DispatchMessage(m);
    return 0;
}
