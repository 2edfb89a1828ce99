/*
 * Builds the checkpoint messages, sends them to everyone or to the owner, and keeps the
 * checkpoint's record of whom it is shown to. A writer starts with BeginWithId or BeginWithPlainId
 * and appends its fields; SendToReceivers picks the receivers and reports whether there were any.
 * The property senders ignore that result, while creation and removal need it, since they update
 * the record only after a send that had a receiver.
 */
#include "net/family_checkpoint.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/checkpoint_pool.h"
#include "world/player_pool.h"

namespace {

// The family's one row, with this message's sub-ID in place of the row's.
void Begin(ECheckpointMessage subId, CBitWriter& w) {
    const SSendEntry& row = SendRow(ESend::CheckpointMessage);
    WriteMessageHeader(row.family, subId, w, row.stamped);
}

// The compact form of the ID. It is not interchangeable with the plain form below: using the wrong
// one for a message would shift the client bit and all fields behind it.
void BeginWithId(ECheckpointMessage subId, CBitWriter& w, const CCheckpointPool& c) {
    Begin(subId, w);
    w.WriteCompactId(c.m_id);
    w.WriteBit(c.IsClient());
}

void BeginWithPlainId(ECheckpointMessage subId, CBitWriter& w, const CCheckpointPool& c) {
    Begin(subId, w);
    w.WriteUInt16(c.m_id);
    w.WriteBit(c.IsClient());
}

// The owner of a client checkpoint, null when he is gone (or the ID cannot name a player).
const CPlayerPool* OwnerOf(const CCheckpointPool& c) {
    return c.m_owner < MAX_PLAYERS ? LookupPlayer(c.m_owner) : nullptr;
}

// Sends to every player or to the owner; false when a client checkpoint's owner is gone.
template <typename WriteWhole>
bool SendToReceivers(const CCheckpointPool& c, WriteWhole&& write) {
    // A world checkpoint counts as sent even when nobody is connected, so its creation and removal
    // are always recorded.
    if (!c.IsClient()) {
        SendWritten(ESend::CheckpointMessage, ToAll(), write);
        return true;
    }
    const CPlayerPool* owner = OwnerOf(c);
    if (!owner) return false;
    SendWritten(ESend::CheckpointMessage, ToPlayer(*owner), write);
    return true;
}

// The writer is a template argument, so each property sender is a single line, and the null test
// stands here once, ahead of the dereference.
template <void (*Write)(CBitWriter&, const CCheckpointPool&)>
void SendProperty(const CCheckpointPool* c) {
    if (!c) return;
    SendToReceivers(*c, [c](CBitWriter& w) { Write(w, *c); });
}

// The players a checkpoint's messages go to: everyone (255) or its owner.
uint8_t ShownTarget(const CCheckpointPool& c) {
    return c.IsClient() ? c.m_owner : ALL_PLAYERS;
}

}  // namespace

void WriteCheckpointCreate(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithId(CHECKPOINT_CREATE, w, c);
    w.WriteVector(c.m_position.x, c.m_position.y, c.m_position.z);
    w.WriteFloat(c.m_radius);
    w.WriteC8(c.m_type);
    // The colour components travel as 32-bit values and are not cut to 8 bits;
    // WriteCheckpointColour uses the same form, and the two should stay alike.
    w.WriteC32(static_cast<uint32_t>(c.m_red));
    w.WriteC32(static_cast<uint32_t>(c.m_green));
    w.WriteC32(static_cast<uint32_t>(c.m_blue));
}

void WriteCheckpointRemove(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithPlainId(CHECKPOINT_REMOVE, w, c);
}

void WriteCheckpointPos(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithId(CHECKPOINT_POS, w, c);
    w.WriteVector(c.m_position.x, c.m_position.y, c.m_position.z);
}

void WriteCheckpointRadius(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithId(CHECKPOINT_RADIUS, w, c);
    w.WriteFloat(c.m_radius);
}

void WriteCheckpointColour(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithId(CHECKPOINT_COLOUR, w, c);
    w.WriteC32(static_cast<uint32_t>(c.m_red));
    w.WriteC32(static_cast<uint32_t>(c.m_green));
    w.WriteC32(static_cast<uint32_t>(c.m_blue));
}

void WriteCheckpointType(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithPlainId(CHECKPOINT_TYPE, w, c);
    w.WriteC8(c.m_type);
}

void WriteCheckpointVirtualWorld(CBitWriter& w, const CCheckpointPool& c) {
    BeginWithId(CHECKPOINT_VIRTUAL_WORLD, w, c);
    w.WriteC8(c.m_virtualWorld);
}

void SendCheckpointCreate(CCheckpointPool* c) {
    if (!c) return;
    if (!SendToReceivers(*c, [c](CBitWriter& w) { WriteCheckpointCreate(w, *c); })) return;
    // Reached only when a receiver was found, so for a client checkpoint the owner has just been
    // resolved. One owned by player 5 is marked with (5, 1), a world checkpoint with (255, 1).
    c->SetShownTo(ShownTarget(*c), 1);
}

void SendCheckpointRemove(CCheckpointPool* c) {
    if (!c) return;
    // Returning here leaves the shown mark of a client checkpoint as it was when its owner is
    // gone.
    if (!SendToReceivers(*c, [c](CBitWriter& w) { WriteCheckpointRemove(w, *c); })) return;
    c->SetShownTo(ShownTarget(*c), 0);
}

void SendCheckpointPos(const CCheckpointPool* c) {
    SendProperty<WriteCheckpointPos>(c);
}
void SendCheckpointRadius(const CCheckpointPool* c) {
    SendProperty<WriteCheckpointRadius>(c);
}
void SendCheckpointColour(const CCheckpointPool* c) {
    SendProperty<WriteCheckpointColour>(c);
}
void SendCheckpointType(const CCheckpointPool* c) {
    SendProperty<WriteCheckpointType>(c);
}
void SendCheckpointVirtualWorld(const CCheckpointPool* c) {
    SendProperty<WriteCheckpointVirtualWorld>(c);
}
