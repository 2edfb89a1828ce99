#pragma once
// The damage model: a client's collision report (vehicle, component, impulse) becomes damage of
// the vehicle's damage state, and each raised wheel, door or panel is sent to all players.
//
// The impulse is weighted by the component's group; only a weighted impulse above 150 counts,
// and above 220 the engine suffers too (for the engine doors and components 11, 12 and 15).
// Components 19 and above would reach no panel (panels are 0..7) and change nothing.
//
// Thread: game loop.  Lock: the world lock is held by the caller.

#include <cstdint>

class CVehiclePool;
struct VehicleDamageState;

struct SDamageComponent {
    uint8_t group;  // 0 panels, 1 wheels, 2 doors, 3 door with engine, 4 door, 5 lights and panels, 6 none
    uint8_t index;
};
SDamageComponent GetDamageComponentGroup(uint8_t component);

// True when damage was applied (also when the part hit was already at its maximum).
bool ApplyCollisionDamage(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t component, float impulse);
// Below 225 the engine status becomes 250; otherwise (status + rand() & 31) mod 256, at least
// 250. Never sent.
bool DamageEngine(VehicleDamageState& state);
// Each raises the part by one and sends it; false (nothing sent) at its maximum (wheels 2,
// doors and panels 3) or for an index out of range.
bool DamageWheel(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t wheel);
bool DamageDoor(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t door);
bool DamagePanel(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t panel);
// Every status back to 0.
void ResetVehicleDamage(VehicleDamageState& state);
