#include "net/family_sphere.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

namespace {

// The family's one row, with this message's sub-ID in place of the row's.
void Begin(ESphereMessage subId, CBitWriter& w) {
    const SSendEntry& row = SendRow(ESend::SphereMessage);
    WriteMessageHeader(row.family, subId, w, row.stamped);
}

void BeginWithId(ESphereMessage subId, CBitWriter& w, const CSpherePool& c) {
    Begin(subId, w);
    w.WriteCompactId(c.m_id);
    w.WriteBit(c.IsClient());
}

void WriteRgb(CBitWriter& w, const CSpherePool& c) {
    w.WriteC8(static_cast<uint8_t>(c.m_red));
    w.WriteC8(static_cast<uint8_t>(c.m_green));
    w.WriteC8(static_cast<uint8_t>(c.m_blue));
}

// The owner of a client sphere, null when he is gone (or the ID cannot name a player).
const CPlayerPool* OwnerOf(const CSpherePool& c) {
    return c.m_owner < MAX_PLAYERS ? LookupPlayer(c.m_owner) : nullptr;
}

// Sends to every player or to the owner; false when a client sphere's owner is gone.
template <typename WriteWhole>
bool SendToReceivers(const CSpherePool& c, WriteWhole&& write) {
    if (!c.IsClient()) {
        SendWritten(ESend::SphereMessage, ToAll(), write);
        return true;
    }
    const CPlayerPool* owner = OwnerOf(c);
    if (!owner) return false;
    SendWritten(ESend::SphereMessage, ToPlayer(*owner), write);
    return true;
}

template <void (*Write)(CBitWriter&, const CSpherePool&)>
void SendProperty(const CSpherePool* c) {
    if (!c) return;
    SendToReceivers(*c, [c](CBitWriter& w) { Write(w, *c); });
}

// The players a sphere's messages go to: everyone (255) or its owner.
uint8_t ShownTarget(const CSpherePool& c) {
    return c.IsClient() ? c.m_owner : ALL_PLAYERS;
}

}  // namespace

void WriteSphereCreate(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_CREATE, w, c);
    w.WriteVector(c.m_position.x, c.m_position.y, c.m_position.z);
    w.WriteFloat(c.m_radius);
    w.WriteC8(c.m_type);
    WriteRgb(w, c);
}

void WriteSphereRemove(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_REMOVE, w, c);
}

void WriteSpherePos(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_POS, w, c);
    w.WriteVector(c.m_position.x, c.m_position.y, c.m_position.z);
}

void WriteSphereRadius(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_RADIUS, w, c);
    w.WriteFloat(c.m_radius);
}

void WriteSphereColour(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_COLOUR, w, c);
    WriteRgb(w, c);
}

void WriteSphereType(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_TYPE, w, c);
    w.WriteUInt8(c.m_type);  // plain here, c8 in the creation
}

void WriteSphereVirtualWorld(CBitWriter& w, const CSpherePool& c) {
    BeginWithId(SPHERE_VIRTUAL_WORLD, w, c);
    w.WriteC8(c.m_virtualWorld);
}

void SendSphereCreate(CSpherePool* c) {
    if (!c) return;
    if (!SendToReceivers(*c, [c](CBitWriter& w) { WriteSphereCreate(w, *c); })) return;
    c->SetShownTo(ShownTarget(*c), 1);
}

void SendSphereRemove(CSpherePool* c) {
    if (!c) return;
    if (!SendToReceivers(*c, [c](CBitWriter& w) { WriteSphereRemove(w, *c); })) return;
    c->SetShownTo(ShownTarget(*c), 0);
}

void SendSpherePos(const CSpherePool* c) {
    SendProperty<WriteSpherePos>(c);
}
void SendSphereRadius(const CSpherePool* c) {
    SendProperty<WriteSphereRadius>(c);
}
void SendSphereColour(const CSpherePool* c) {
    SendProperty<WriteSphereColour>(c);
}
void SendSphereType(const CSpherePool* c) {
    SendProperty<WriteSphereType>(c);
}
void SendSphereVirtualWorld(const CSpherePool* c) {
    SendProperty<WriteSphereVirtualWorld>(c);
}
