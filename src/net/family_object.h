#pragma once
// Builders of family 130 (ID_OBJECT_MESSAGE): map objects announced, removed, moved and turned,
// always to every player. Each builder takes the object's ID and sends what the record holds
// at the moment of the call; nothing is sent for an ID of 5000 or more, a free slot, or while
// the peer does not exist. During a motion the record holds its target, so the move and
// rotate messages carry the target and the stop messages the point where the object stopped.
// A move's target travels as a vec, a rotation's as three plain floats.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstddef>

class CBitWriter;
class CObjectPool;

void WriteObjectCreate(CBitWriter& w, const CObjectPool& object);
void SendObjectCreate(size_t id);
void WriteObjectRemove(CBitWriter& w, const CObjectPool& object);
void SendObjectRemove(size_t id);
void WriteObjectMoveTo(CBitWriter& w, const CObjectPool& object, float speed);
void SendObjectMoveTo(size_t id, float speed);
void WriteObjectRotateTo(CBitWriter& w, const CObjectPool& object, float speed);
void SendObjectRotateTo(size_t id, float speed);
void WriteObjectMoveStop(CBitWriter& w, const CObjectPool& object);
void SendObjectMoveStop(size_t id);
void WriteObjectRotateStop(CBitWriter& w, const CObjectPool& object);
void SendObjectRotateStop(size_t id);
void WriteObjectPos(CBitWriter& w, const CObjectPool& object);
void SendObjectPos(size_t id);
void WriteObjectAngle(CBitWriter& w, const CObjectPool& object);
void SendObjectAngle(size_t id);
void WriteObjectVirtualWorld(CBitWriter& w, const CObjectPool& object);
void SendObjectVirtualWorld(size_t id);
