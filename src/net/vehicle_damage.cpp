/*
 * Turns one reported collision into changes of the caller's damage state. ApplyCollisionDamage
 * finds the component's group, weights the impulse and passes a strong enough hit on to the
 * engine, wheel, door and panel functions. The wheel, door and panel functions send what they
 * raise, while engine and light changes are only stored. Panels and lights are packed into
 * integers, so their updates must keep the neighbouring bits.
 */
#include "net/vehicle_damage.h"

#include <cstdlib>

#include "net/family_vehicle.h"
#include "world/vehicle_pool.h"

namespace {

constexpr float DAMAGE_THRESHOLD = 150.0f;
constexpr float ENGINE_THRESHOLD = 220.0f;
constexpr float GROUP_WEIGHTS[7] = {2.5f, 1.25f, 3.2f, 1.4f, 2.5f, 2.8f, 0.5f};
constexpr uint8_t LAST_PANEL_COMPONENT = 18;  // panel 7
constexpr uint8_t PANELS = 8;
constexpr uint8_t LIGHTS = 5;
constexpr uint8_t MAX_WHEEL = 2;
constexpr uint8_t MAX_DOOR = 3;
constexpr uint8_t MAX_PANEL = 3;
constexpr uint8_t ENGINE_DAMAGED = 250;
constexpr uint8_t ENGINE_FRESH_BELOW = 225;

}  // namespace

// Component 5 is door 0, 6 is door 1 and 7 to 10 are doors 2 to 5, so 9 gives {2, 4}. From 11 on
// the index is the component less 11 with no upper limit, so the caller refuses large components
// first.
SDamageComponent GetDamageComponentGroup(uint8_t component) {
    if (component == 0) return {6, 0};
    if (component <= 4) return {1, static_cast<uint8_t>(component - 1)};
    if (component == 5) return {3, 0};
    if (component == 6) return {4, 1};
    if (component <= 10) return {2, static_cast<uint8_t>(component - 5)};
    if (component <= 15) return {5, static_cast<uint8_t>(component - 11)};
    return {0, static_cast<uint8_t>(component - 11)};
}

bool ApplyCollisionDamage(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t component, float impulse) {
    // Beyond the last panel the index would wrap onto other panels' bits.
    if (component > LAST_PANEL_COMPONENT) return false;
    const SDamageComponent c = GetDamageComponentGroup(component);
    if (c.group > 5) return false;
    // An impulse of 100 counts as 320 on component 7 (group 2), but as 125 on component 1 (group
    // 1), which is too weak.
    const float x = GROUP_WEIGHTS[c.group] * impulse;
    // Written so that NaN is not a hit.
    if (!(x > DAMAGE_THRESHOLD)) return false;
    switch (c.group) {
        case 1:
            DamageWheel(state, vehicle, c.index);
            break;
        case 2:
        case 4:
            DamageDoor(state, vehicle, c.index);
            break;
        case 3:
            if (x > ENGINE_THRESHOLD) DamageEngine(state);
            DamageDoor(state, vehicle, c.index);
            break;
        case 5:
            // Each light has two bits, set to 1 whatever they held: component 13 has index 2, so
            // bits 4 and 5 become 01.
            if (c.index < LIGHTS) {
                const uint32_t shift = 2u * c.index;
                state.lights = (state.lights & ~(3u << shift)) | (1u << shift);
            }
            [[fallthrough]];
        case 0:
            if (x > ENGINE_THRESHOLD && (component == 11 || component == 12 || component == 15)) DamageEngine(state);
            DamagePanel(state, vehicle, c.index);
            break;
        default:
            break;
    }
    return true;
}

bool DamageEngine(VehicleDamageState& state) {
    const uint8_t before = state.engine;
    const int r = std::rand() & 31;
    if (state.engine < ENGINE_FRESH_BELOW) {
        state.engine = ENGINE_DAMAGED;
    } else {
        // The sum may wrap: 240 with r = 20 gives 4, which becomes 250, while 230 with r = 25
        // gives 255.
        const uint8_t sum = static_cast<uint8_t>((state.engine + r) % 256);
        state.engine = sum >= ENGINE_DAMAGED ? sum : ENGINE_DAMAGED;
    }
    return state.engine != before;
}

bool DamageWheel(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t wheel) {
    if (wheel >= VEHICLE_WHEELS || state.wheels[wheel] >= MAX_WHEEL) return false;
    ++state.wheels[wheel];
    SendVehicleWheelStatus(vehicle, wheel, state.wheels[wheel]);
    return true;
}

bool DamageDoor(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t door) {
    if (door >= VEHICLE_DOORS || state.doors[door] >= MAX_DOOR) return false;
    ++state.doors[door];
    SendVehicleDoorStatus(vehicle, door);
    return true;
}

bool DamagePanel(VehicleDamageState& state, const CVehiclePool& vehicle, uint8_t panel) {
    if (panel >= PANELS) return false;
    // Panel 2 uses bits 8 to 11; stopping at 3 keeps the increment inside them.
    const uint32_t shift = 4u * panel;
    const uint32_t status = (state.panels >> shift) & 0x0F;
    if (status >= MAX_PANEL) return false;
    state.panels = (state.panels & ~(0x0Fu << shift)) | ((status + 1) << shift);
    SendVehiclePanelStatus(vehicle, panel);
    return true;
}

void ResetVehicleDamage(VehicleDamageState& state) {
    state.Clear();
}
