#include "net/family_object.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/object_pool.h"

namespace {

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}

// The object's message to every player, when the ID names an object.
template <typename WriteWhole>
void SendToAllFor(ESend row, size_t id, WriteWhole&& writeWhole) {
    const CObjectPool* object = LookupObject(id);
    if (!object) return;
    SendWritten(row, ToAll(), [&](CBitWriter& w) { writeWhole(w, *object); });
}

}  // namespace

void WriteObjectCreate(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectCreate, w);
    w.WriteCompactId(object.m_id);
    w.WriteCompactInt(object.m_model);
    WriteVec(w, object.m_position);
    WriteVec(w, object.m_rotation);
}
void SendObjectCreate(size_t id) {
    SendToAllFor(ESend::ObjectCreate, id, WriteObjectCreate);
}

void WriteObjectRemove(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectRemove, w);
    w.WriteCompactId(object.m_id);
}
void SendObjectRemove(size_t id) {
    SendToAllFor(ESend::ObjectRemove, id, WriteObjectRemove);
}

void WriteObjectMoveTo(CBitWriter& w, const CObjectPool& object, float speed) {
    BeginMessage(ESend::ObjectMoveTo, w);
    w.WriteCompactId(object.m_id);
    WriteVec(w, object.m_position);
    w.WriteFloat(speed);
}
void SendObjectMoveTo(size_t id, float speed) {
    SendToAllFor(ESend::ObjectMoveTo, id,
                 [speed](CBitWriter& w, const CObjectPool& object) { WriteObjectMoveTo(w, object, speed); });
}

void WriteObjectRotateTo(CBitWriter& w, const CObjectPool& object, float speed) {
    BeginMessage(ESend::ObjectRotateTo, w);
    w.WriteCompactId(object.m_id);
    w.WriteFloat(object.m_rotation.x);
    w.WriteFloat(object.m_rotation.y);
    w.WriteFloat(object.m_rotation.z);
    w.WriteFloat(speed);
}
void SendObjectRotateTo(size_t id, float speed) {
    SendToAllFor(ESend::ObjectRotateTo, id,
                 [speed](CBitWriter& w, const CObjectPool& object) { WriteObjectRotateTo(w, object, speed); });
}

void WriteObjectMoveStop(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectMoveStop, w);
    w.WriteCompactId(object.m_id);
    WriteVec(w, object.m_position);
}
void SendObjectMoveStop(size_t id) {
    SendToAllFor(ESend::ObjectMoveStop, id, WriteObjectMoveStop);
}

void WriteObjectRotateStop(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectRotateStop, w);
    w.WriteCompactId(object.m_id);
    WriteVec(w, object.m_rotation);
}
void SendObjectRotateStop(size_t id) {
    SendToAllFor(ESend::ObjectRotateStop, id, WriteObjectRotateStop);
}

void WriteObjectPos(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectPos, w);
    w.WriteCompactId(object.m_id);
    WriteVec(w, object.m_position);
}
void SendObjectPos(size_t id) {
    SendToAllFor(ESend::ObjectPos, id, WriteObjectPos);
}

void WriteObjectAngle(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectAngle, w);
    w.WriteCompactId(object.m_id);
    WriteVec(w, object.m_rotation);
}
void SendObjectAngle(size_t id) {
    SendToAllFor(ESend::ObjectAngle, id, WriteObjectAngle);
}

void WriteObjectVirtualWorld(CBitWriter& w, const CObjectPool& object) {
    BeginMessage(ESend::ObjectVirtualWorld, w);
    w.WriteCompactId(object.m_id);
    w.WriteC8(object.m_virtualWorld);
}
void SendObjectVirtualWorld(size_t id) {
    SendToAllFor(ESend::ObjectVirtualWorld, id, WriteObjectVirtualWorld);
}
