/*
 * Writes the list of client files, for one player or for all. WriteContentList first counts the
 * three groups, because the total stands ahead of the entries, then walks the sound, sprite and
 * client script tables in that order. The senders name their row twice, once for the header and
 * once for the delivery, and the two must agree.
 */
#include "net/family_content.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/client_files.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

namespace {

// The wire widths of the names; the records hold shorter ones.
constexpr size_t kFileName = 64;
constexpr size_t kSpriteScript = 128;
constexpr size_t kClientScriptFile = 128;
constexpr size_t kClientScriptFolder = 64;

}  // namespace

void WriteContentList(CBitWriter& w, ESend row) {
    const size_t sounds = CountAvailableSounds();
    const size_t sprites = CountAvailableSprites();
    const size_t scripts = ClientScriptCount();
    BeginMessage(row, w);
    // The reader relies on this total to know how many entries follow, so the loops below must
    // write exactly as many. With 3 sounds, 2 sprites and 4 scripts it is 9.
    w.WriteCompactUInt(static_cast<uint32_t>(sounds + sprites + scripts));
    size_t written = 0;
    SoundTable.ForEach([&](CSound* s) {
        // Keeps the entries within the number already announced. Records without a file are passed
        // over and do not count towards it.
        if (written >= sounds) return false;
        if (!s->m_exists) return true;
        w.WriteC8(CONTENT_SOUND);
        w.WriteCompactId(s->m_id);
        w.WriteString(s->m_file, kFileName);
        w.WriteUInt32(s->m_hash);
        ++written;
        return true;
    });
    written = 0;
    SpriteTable.ForEach([&](CSprite* s) {
        if (written >= sprites) return false;
        if (!s->m_exists) return true;
        w.WriteC8(CONTENT_SPRITE);
        w.WriteCompactId(s->m_id);
        w.WriteString(s->m_scriptName, kSpriteScript);
        w.WriteString(s->m_file, kFileName);
        w.WriteUInt32(s->m_hash);
        ++written;
        return true;
    });
    // No existence test here: each script visited is written, so ClientScriptCount has to match
    // the number of records in the table.
    ClientScriptTable.ForEach([&](CClientScript* c) {
        w.WriteC8(CONTENT_CLIENT_SCRIPT);
        w.WriteCompactId(c->m_id);
        w.WriteString(c->m_file, kClientScriptFile);
        w.WriteString(c->m_folder, kClientScriptFolder);
        w.WriteUInt32(c->m_hash);
    });
}

void SendContentListToPlayer(uint8_t playerId) {
    const CPlayerPool* player = playerId < MAX_PLAYERS ? LookupPlayer(playerId) : nullptr;
    if (!player) return;
    SendWritten(ESend::ContentListToPlayer, ToPlayer(*player),
                [](CBitWriter& w) { WriteContentList(w, ESend::ContentListToPlayer); });
}

void SendContentListToAll() {
    SendWritten(ESend::ContentListToAll, ToAll(), [](CBitWriter& w) { WriteContentList(w, ESend::ContentListToAll); });
}
