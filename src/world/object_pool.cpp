/*
 * Runs smooth motion by arithmetic alone: starting one turns distance and speed into a duration,
 * saves the starting point and stores the target at once, and any later point is worked out from
 * those values when asked. Moves and turns follow the same steps on separate fields, so both can
 * run together. The free functions at the end act on the single ObjectTable.
 */
#include "world/object_pool.h"

#include <cmath>

#include "core/names.h"

CObjectTable ObjectTable;

namespace {

// The point reached: (target - origin) * elapsed / duration + origin, per coordinate.
CVector3 Reached(const CVector3& origin, const CVector3& target, uint64_t start, uint64_t duration, uint64_t now) {
    // From x = 10 to x = 30, started at 1000 for 4000 ms: at 2000 the factor is 0.25, giving x =
    // 15.
    const float f = static_cast<float>(now - start) / static_cast<float>(duration);
    return CVector3((target.x - origin.x) * f + origin.x, (target.y - origin.y) * f + origin.y,
                    (target.z - origin.z) * f + origin.z);
}

}  // namespace

double MotionDistance(const CVector3& a, const CVector3& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double dz = static_cast<double>(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool MotionDuration(double distance, float speed, uint64_t& out) {
    const double magnitude = std::fabs(static_cast<double>(speed));
    // Written as a negated test because a comparison with NaN is false; magnitude <= 0.0 would let
    // NaN through.
    if (!(magnitude > 0.0)) return false;  // 0 and NaN
    const double ms = distance * 1000.0 / magnitude;
    // 2^64 itself does not fit; anything below it truncates to a valid count.
    if (!std::isfinite(ms) || ms < 0.0 || ms >= 18446744073709551616.0) return false;
    // Distance 10 at speed 3 or -3 gives 3333.33, stored as 3333.
    out = static_cast<uint64_t>(ms);
    return true;
}

bool CObjectPool::MoveTo(const CVector3& target, float speed, uint64_t now) {
    if (IsMoving(now)) return false;
    uint64_t duration = 0;
    // The duration goes into a local first, so a refusal leaves the fields untouched. A target
    // equal to the present position is accepted with duration 0, and IsMoving is then false at
    // once.
    if (!MotionDuration(MotionDistance(m_position, target), speed, duration)) return false;
    m_moveDuration = duration;
    m_moveStart = now;
    // Must precede the next assignment, which overwrites the starting point with the target.
    m_moveOrigin = m_position;
    m_position = target;
    return true;
}

bool CObjectPool::RotateTo(const CVector3& target, float speed, uint64_t now) {
    if (IsRotating(now)) return false;
    uint64_t duration = 0;
    // Angles are measured as plain numbers, not the shorter way round: 350 to 10 on one axis
    // counts as 340 degrees and runs back down through 180.
    if (!MotionDuration(MotionDistance(m_rotation, target), speed, duration)) return false;
    m_rotateDuration = duration;
    m_rotateStart = now;
    m_rotateOrigin = m_rotation;
    m_rotation = target;
    return true;
}

CVector3 CObjectPool::PositionAt(uint64_t now) const {
    if (!IsMoving(now)) return m_position;
    return Reached(m_moveOrigin, m_position, m_moveStart, m_moveDuration, now);
}

CVector3 CObjectPool::RotationAt(uint64_t now) const {
    if (!IsRotating(now)) return m_rotation;
    CVector3 r = Reached(m_rotateOrigin, m_rotation, m_rotateStart, m_rotateDuration, now);
    // Only the interpolated copy is wrapped, since wrapping the stored ends would change the path
    // between them.
    WrapRotation(r.x, r.y, r.z);
    return r;
}

bool CObjectPool::StopMovement(uint64_t now) {
    if (!IsMoving(now)) return false;
    // Read before the duration is cleared; afterwards PositionAt would return the target and the
    // object would jump there.
    m_position = PositionAt(now);
    m_moveDuration = 0;
    m_moveStart = 0;
    return true;
}

bool CObjectPool::StopRotation(uint64_t now) {
    if (!IsRotating(now)) return false;
    m_rotation = RotationAt(now);
    m_rotateDuration = 0;
    m_rotateStart = 0;
    return true;
}

CObjectPool* AllocateObject() {
    return ObjectTable.Allocate();
}

bool DeleteObject(CObjectPool* object) {
    return ObjectTable.Delete(object);
}

CObjectPool* LookupObject(size_t id) {
    return ObjectTable.Lookup(id);
}

void ReleaseAllObjects() {
    ObjectTable.ReleaseAll();
}

size_t FindFreeObjectSlot() {
    return ObjectTable.FindFreeSlot();
}

size_t ObjectCount() {
    return ObjectTable.Count();
}
