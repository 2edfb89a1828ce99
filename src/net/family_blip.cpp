/*
 * Builds the radar blip messages and picks who receives them. A Send function hands its writer to
 * SendBlip, which drops a null blip and lets SendToReceivers choose between every player and the
 * owner. The writer starts with Begin or BeginProperty, then appends its own fields, read from the
 * blip as it stands at that moment.
 */
#include "net/family_blip.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/blip_pool.h"
#include "world/player_pool.h"

namespace {

// Several messages share one row, so the family and the stamp setting come from the row and the
// sub-ID from the caller. It must run before a writer adds any field of its own.
void Begin(ESend row, EBlipMessage subId, CBitWriter& w, const CRadarPool& b) {
    const SSendEntry& entry = SendRow(row);
    WriteMessageHeader(entry.family, subId, w, entry.stamped);
    w.WriteC8(b.m_id);
    w.WriteBit(b.IsClient());
}

void BeginProperty(EBlipMessage subId, CBitWriter& w, const CRadarPool& b) {
    Begin(ESend::BlipProperty, subId, w, b);
}

template <typename WriteWhole>
void SendToReceivers(ESend row, const CRadarPool& b, WriteWhole&& write) {
    if (!b.IsClient()) {
        SendWritten(row, ToAll(), write);
        return;
    }
    // The range test precedes the lookup, so an owner number that cannot name a player ends as
    // null, just like an owner who has left.
    const CPlayerPool* owner = b.m_owner < MAX_PLAYERS ? LookupPlayer(b.m_owner) : nullptr;
    if (owner) SendWritten(row, ToPlayer(*owner), write);
}

template <ESend Row, void (*Write)(CBitWriter&, const CRadarPool&)>
void SendBlip(const CRadarPool* b) {
    if (!b) return;
    SendToReceivers(Row, *b, [b](CBitWriter& w) { Write(w, *b); });
}

}  // namespace

void WriteBlipCreate(CBitWriter& w, const CRadarPool& b) {
    Begin(ESend::BlipCreateRemove, BLIP_CREATE, w, b);
    // These two values hold their places in the layout: without them the size and everything after
    // it would be read from the wrong position.
    w.WriteC8(b.m_spare1);
    w.WriteC8(b.m_spare2);
    w.WriteC8(b.m_size);
    w.WriteC8(static_cast<uint8_t>(b.m_displayType));
    w.WriteC8(static_cast<uint8_t>(b.m_icon));
    w.WriteCompactId(b.m_colour);
    w.WriteVector(b.m_position.x, b.m_position.y, b.m_position.z);
}

void WriteBlipRemove(CBitWriter& w, const CRadarPool& b) {
    Begin(ESend::BlipCreateRemove, BLIP_REMOVE, w, b);
}

void WriteBlipDisplayType(CBitWriter& w, const CRadarPool& b) {
    BeginProperty(BLIP_DISPLAY_TYPE, w, b);
    w.WriteC8(static_cast<uint8_t>(b.m_displayType));
}

void WriteBlipIcon(CBitWriter& w, const CRadarPool& b) {
    BeginProperty(BLIP_ICON, w, b);
    w.WriteC8(static_cast<uint8_t>(b.m_icon));
}

void WriteBlipSize(CBitWriter& w, const CRadarPool& b) {
    BeginProperty(BLIP_SIZE, w, b);
    w.WriteC8(b.m_size);
}

void WriteBlipPos(CBitWriter& w, const CRadarPool& b) {
    BeginProperty(BLIP_POS, w, b);
    w.WriteVector(b.m_position.x, b.m_position.y, b.m_position.z);
}

void WriteBlipColour(CBitWriter& w, const CRadarPool& b) {
    BeginProperty(BLIP_COLOUR, w, b);
    // The creation message carries the colour as a compact ID, this one as 8 bits: a colour of 300
    // leaves here as 44.
    w.WriteC8(static_cast<uint8_t>(b.m_colour));
}

void SendBlipCreate(const CRadarPool* b) {
    SendBlip<ESend::BlipCreateRemove, WriteBlipCreate>(b);
}
void SendBlipRemove(const CRadarPool* b) {
    SendBlip<ESend::BlipCreateRemove, WriteBlipRemove>(b);
}
void SendBlipDisplayType(const CRadarPool* b) {
    SendBlip<ESend::BlipProperty, WriteBlipDisplayType>(b);
}
void SendBlipIcon(const CRadarPool* b) {
    SendBlip<ESend::BlipProperty, WriteBlipIcon>(b);
}
void SendBlipSize(const CRadarPool* b) {
    SendBlip<ESend::BlipProperty, WriteBlipSize>(b);
}
void SendBlipPos(const CRadarPool* b) {
    SendBlip<ESend::BlipProperty, WriteBlipPos>(b);
}
void SendBlipColour(const CRadarPool* b) {
    SendBlip<ESend::BlipProperty, WriteBlipColour>(b);
}
