#pragma once
// Map objects: the record, its table of 5000 and the bookkeeping of smooth moves and turns.
// The clients animate a motion; the server keeps only its start time, duration and starting
// point, so it can say at any moment where the object is and freeze it there. While a motion
// runs the stored position (or rotation) already holds its target. Objects are not streamed:
// every client has all of them.
//
// Times are the millisecond clock, passed in by the caller; comparisons are unsigned 64-bit.
// Thread: game loop (main thread during start-up).  Lock: world lock held by the caller.

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

class CObjectPool : public IRefCounter {
public:
    explicit CObjectPool(size_t id) : m_id(static_cast<uint16_t>(id)) {}
    size_t GetId() const { return m_id; }

    // True while now is below start + duration (the sum saturates: a long motion never wraps
    // round to one that has already ended).
    bool IsMoving(uint64_t now) const { return now < MotionEnd(m_moveStart, m_moveDuration); }
    bool IsRotating(uint64_t now) const { return now < MotionEnd(m_rotateStart, m_rotateDuration); }

    // Start a motion unless one of the same kind is running. False (nothing changed) while one
    // runs, and for a speed or target whose duration is not a finite count of milliseconds
    // (a speed of 0 or NaN, a NaN target, a speed so small the duration overflows). The
    // duration is the straight-line distance * 1000 / |speed|, truncated.
    bool MoveTo(const CVector3& target, float speed, uint64_t now);
    bool RotateTo(const CVector3& target, float speed, uint64_t now);
    // Freeze a running motion at its present point; true when one was running. The stopped
    // rotation's angles are brought into [0, 360).
    bool StopMovement(uint64_t now);
    bool StopRotation(uint64_t now);
    // Where StopMovement or StopRotation would leave the object now, without stopping anything
    // (the stored values when nothing runs).
    CVector3 PositionAt(uint64_t now) const;
    CVector3 RotationAt(uint64_t now) const;

    uint16_t m_id;
    int32_t m_model = 0;
    CVector3 m_position;  // the target of a running move, else the place
    CVector3 m_rotation;  // degrees; the target of a running rotation, else the rotation
    uint8_t m_virtualWorld = 0;
    uint64_t m_moveDuration = 0;
    uint64_t m_rotateDuration = 0;
    uint64_t m_moveStart = 0;
    uint64_t m_rotateStart = 0;
    CVector3 m_moveOrigin;    // position when the running move began
    CVector3 m_rotateOrigin;  // rotation when the running rotation began

private:
    static uint64_t MotionEnd(uint64_t start, uint64_t duration) {
        return duration > UINT64_MAX - start ? UINT64_MAX : start + duration;
    }
};

using CObjectTable = CEntityTable<CObjectPool, MAX_OBJECTS, EntityKind::Object>;
extern CObjectTable ObjectTable;

// A new object in the lowest free slot; null when the table is full or memory is exhausted.
CObjectPool* AllocateObject();
// Frees the slot and releases the table's reference; false for null or an object not in its slot.
bool DeleteObject(CObjectPool* object);
// Null at 5000 and above and for a free slot.
CObjectPool* LookupObject(size_t id);
void ReleaseAllObjects();
// MAX_OBJECTS when the table is full.
size_t FindFreeObjectSlot();
size_t ObjectCount();

// The duration in milliseconds of a motion over distance at speed: distance * 1000 / |speed|
// truncated. False for a result that is not finite or does not fit 64 bits (speed 0 or NaN,
// a NaN distance, a tiny speed).
bool MotionDuration(double distance, float speed, uint64_t& out);
// The straight-line distance between two points (or two rotations), in double precision.
double MotionDistance(const CVector3& a, const CVector3& b);
