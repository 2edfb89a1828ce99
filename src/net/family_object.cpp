/*
 * Tells all players about changes to a single object. Each Send function passes an ID and a Write
 * function to SendToAllFor, which finds the object and sends what the Write function produces.
 * Positions, rotations and virtual worlds are read from the object at that moment, so a caller
 * must store the new value before sending. An ID without an object sends nothing.
 */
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
    // The lambda refers to this function's parameters and locals, so it must have run by the time
    // SendWritten returns.
    SendWritten(row, ToAll(), [&](CBitWriter& w) { writeWhole(w, *object); });
}

// Every message names its object first.
void BeginObject(ESend row, const CObjectPool& object, CBitWriter& w) {
    BeginMessage(row, w);
    w.WriteCompactId(object.m_id);
}

// The messages that are the object's ID and one of its vectors.
void WriteIdAndVector(ESend row, const CObjectPool& object, const CVector3& v, CBitWriter& w) {
    BeginObject(row, object, w);
    WriteVec(w, v);
}

}  // namespace

// The virtual world is not part of this message; ObjectVirtualWorld carries it separately.
void WriteObjectCreate(CBitWriter& w, const CObjectPool& object) {
    BeginObject(ESend::ObjectCreate, object, w);
    w.WriteCompactInt(object.m_model);
    WriteVec(w, object.m_position);
    WriteVec(w, object.m_rotation);
}
void SendObjectCreate(size_t id) {
    SendToAllFor(ESend::ObjectCreate, id, WriteObjectCreate);
}

void WriteObjectRemove(CBitWriter& w, const CObjectPool& object) {
    BeginObject(ESend::ObjectRemove, object, w);
}
// Call this while the object is still in the table. Once it is gone the lookup fails, and the
// players are never told.
void SendObjectRemove(size_t id) {
    SendToAllFor(ESend::ObjectRemove, id, WriteObjectRemove);
}

// The target is the stored position, so m_position must already hold the destination. The speed is
// not taken from the object and has to be passed in.
void WriteObjectMoveTo(CBitWriter& w, const CObjectPool& object, float speed) {
    WriteIdAndVector(ESend::ObjectMoveTo, object, object.m_position, w);
    w.WriteFloat(speed);
}
void SendObjectMoveTo(size_t id, float speed) {
    SendToAllFor(ESend::ObjectMoveTo, id,
                 [speed](CBitWriter& w, const CObjectPool& object) { WriteObjectMoveTo(w, object, speed); });
}

void WriteObjectRotateTo(CBitWriter& w, const CObjectPool& object, float speed) {
    BeginObject(ESend::ObjectRotateTo, object, w);
    // The rotation is written as three single floats, while ObjectAngle and ObjectRotateStop use
    // WriteVec. Don't swap one for the other unless the codec encodes both alike.
    w.WriteFloat(object.m_rotation.x);
    w.WriteFloat(object.m_rotation.y);
    w.WriteFloat(object.m_rotation.z);
    w.WriteFloat(speed);
}
void SendObjectRotateTo(size_t id, float speed) {
    SendToAllFor(ESend::ObjectRotateTo, id,
                 [speed](CBitWriter& w, const CObjectPool& object) { WriteObjectRotateTo(w, object, speed); });
}

// Sends the stored position along with the stop, so the clients get a definite place for the
// object.
void WriteObjectMoveStop(CBitWriter& w, const CObjectPool& object) {
    WriteIdAndVector(ESend::ObjectMoveStop, object, object.m_position, w);
}
void WriteObjectRotateStop(CBitWriter& w, const CObjectPool& object) {
    WriteIdAndVector(ESend::ObjectRotateStop, object, object.m_rotation, w);
}
void WriteObjectPos(CBitWriter& w, const CObjectPool& object) {
    WriteIdAndVector(ESend::ObjectPos, object, object.m_position, w);
}
void WriteObjectAngle(CBitWriter& w, const CObjectPool& object) {
    WriteIdAndVector(ESend::ObjectAngle, object, object.m_rotation, w);
}
void WriteObjectVirtualWorld(CBitWriter& w, const CObjectPool& object) {
    BeginObject(ESend::ObjectVirtualWorld, object, w);
    w.WriteC8(object.m_virtualWorld);
}

void SendObjectMoveStop(size_t id) {
    SendToAllFor(ESend::ObjectMoveStop, id, WriteObjectMoveStop);
}
void SendObjectRotateStop(size_t id) {
    SendToAllFor(ESend::ObjectRotateStop, id, WriteObjectRotateStop);
}
void SendObjectPos(size_t id) {
    SendToAllFor(ESend::ObjectPos, id, WriteObjectPos);
}
void SendObjectAngle(size_t id) {
    SendToAllFor(ESend::ObjectAngle, id, WriteObjectAngle);
}
void SendObjectVirtualWorld(size_t id) {
    SendToAllFor(ESend::ObjectVirtualWorld, id, WriteObjectVirtualWorld);
}
