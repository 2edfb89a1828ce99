/*
 * Serialises vehicle and train state into messages and picks who receives them. Write functions
 * put a row's header and the record's fields into a writer; send functions pass the result to all
 * players, to all but the reporting one, or to the range relay. Single-property messages share one
 * switch in WriteVehicleProperty, reached through SendProperty. Values come from the record at the
 * time of writing, so callers must store a change before sending it. SendVehicleCreate is the one
 * sender that also modifies the vehicle.
 */
#include "net/family_vehicle.h"

#include <cmath>

#include "core/car_colours.h"
#include "core/containers.h"
#include "net/codec.h"
#include "net/relay.h"
#include "net/send.h"
#include "world/player_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"

namespace {

// A velocity or turn speed counts as present when a component is above this in magnitude.
constexpr float PRESENT_EPSILON = 0.000001f;

// One component above the threshold is enough. A vector of 0.0000005 in each component counts as
// absent, and a NaN component never makes a vector present because its comparison is false.
bool IsPresent(const CVector3& v) {
    return std::fabs(v.x) > PRESENT_EPSILON || std::fabs(v.y) > PRESENT_EPSILON || std::fabs(v.z) > PRESENT_EPSILON;
}

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}
void WriteCvec(CBitWriter& w, const CVector3& v) {
    w.WriteCompressedVector(v.x, v.y, v.z);
}
// Three separate floats, used for the speeds in the full driver sync; the other layouts send
// theirs through the vector writers, so the two encodings cannot be swapped on one side alone.
void WriteFloats(CBitWriter& w, const CVector3& v) {
    w.WriteFloat(v.x);
    w.WriteFloat(v.y);
    w.WriteFloat(v.z);
}
void WriteRgb(CBitWriter& w, const CRgba& c) {
    // Each cast keeps the low 8 bits of the component.
    w.WriteC8(static_cast<uint8_t>(c.r));
    w.WriteC8(static_cast<uint8_t>(c.g));
    w.WriteC8(static_cast<uint8_t>(c.b));
}

// The car colour palette's entry of a colour index, when it has one.
struct SPaletteRgb {
    uint8_t r, g, b;
};
bool PaletteEntry(uint8_t index, SPaletteRgb& out) {
    const CCarColour* colour = PaletteColourAt(index);
    // On failure the output is left untouched, so callers zero their entries beforehand.
    if (!colour) return false;
    out = SPaletteRgb{colour->red, colour->green, colour->blue};
    return true;
}

// The two palette entries when both indices name one (255 never does).
bool PalettePair(uint8_t colour1, uint8_t colour2, SPaletteRgb& first, SPaletteRgb& second) {
    // Evaluation stops at the first failure, so the first entry may already be filled when the
    // result is false. Use the entries as a pair only after a true result.
    return colour1 != 255 && colour2 != 255 && PaletteEntry(colour1, first) && PaletteEntry(colour2, second);
}

void WritePaletteRgb(CBitWriter& w, const SPaletteRgb& c) {
    w.WriteC8(c.r);
    w.WriteC8(c.g);
    w.WriteC8(c.b);
}

// Six c8: the palette colours when both name an entry, else the RGB colours; always six.
void WriteColourBlock(CBitWriter& w, uint8_t colour1, uint8_t colour2, const CRgba& rgb1, const CRgba& rgb2) {
    SPaletteRgb first{}, second{};
    // Palette and RGB colours are never mixed: with colour 1 at 3 and colour 2 at 255 the pair
    // fails, and both RGB colours are sent even if index 3 has a palette entry.
    if (PalettePair(colour1, colour2, first, second)) {
        WritePaletteRgb(w, first);
        WritePaletteRgb(w, second);
        return;
    }
    WriteRgb(w, rgb1);
    WriteRgb(w, rgb2);
}

// The reduced driver layout; the last bit is the caller's (0 in the reduced form of the driver
// sync, the siren in the driver position sync).
void WriteReducedDriver(CBitWriter& w, ESend row, const CPlayerPool& driver, const CVehiclePool& v, bool lastBit) {
    BeginMessage(row, w);
    w.WriteCompactId(v.GetID());
    w.WriteC8(driver.Id());
    WriteCvec(w, v.m_position);
    const bool moving = IsPresent(v.m_velocity);
    // The bit tells the reader whether a velocity follows. It must be written even when the
    // vehicle stands still, or the angle would be read from the wrong place.
    w.WriteBit(moving);
    if (moving) WriteVec(w, v.m_velocity);
    w.WriteFloat(v.m_angle);
    w.WriteBit(lastBit);
}

// The two optional numbers carry what the record does not supply, such as a door index or a radio
// station. Properties read straight from the vehicle leave them at 0.
void SendProperty(ESend row, const CVehiclePool& v, uint32_t first = 0, uint32_t second = 0) {
    SendWritten(row, ToAll(), [&](CBitWriter& w) { WriteVehicleProperty(w, row, v, first, second); });
}

}  // namespace

uint8_t VehicleHealthByte(float health) {
    // NaN and infinity have no integer value, so they are turned into 0 before the conversion.
    if (!std::isfinite(health)) return 0;
    // Health travels in steps of 4: 1000 becomes 250 and 500 becomes 125. Values from 0 to just
    // under 1024 fit the byte; the cast keeps only the low 8 bits of anything else.
    return static_cast<uint8_t>(TruncateToInt64(static_cast<double>(health) * 0.25));
}

// ---- relays ---------------------------------------------------------------------------------

void WriteDriverSync(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& v) {
    // The full layout adds turn speed and the orientation values to what the reduced one has. Each
    // speed is preceded by its own presence bit, so a vehicle can be turning without moving and
    // the reader still stays aligned.
    BeginMessage(ESend::DriverSync, w);
    w.WriteCompactId(v.GetID());
    w.WriteC8(driver.Id());
    WriteVec(w, v.m_position);
    const bool moving = IsPresent(v.m_velocity);
    w.WriteBit(moving);
    if (moving) WriteFloats(w, v.m_velocity);
    const bool turning = IsPresent(v.m_turnSpeed);
    w.WriteBit(turning);
    if (turning) WriteFloats(w, v.m_turnSpeed);
    for (float f : v.m_orientation) w.WriteFloat(f);
    w.WriteFloat(v.m_angle);
    w.WriteBit(v.HasFlag2(VEHICLE_SIREN));
}

void WriteDriverSyncReduced(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& v) {
    // This uses the header of the driver position sync, so receivers parse it as that message;
    // only the final bit can differ between the two.
    WriteReducedDriver(w, ESend::DriverPositionSync, driver, v, false);
}

void SendDriverSync(const CPlayerPool& driver, const CVehiclePool& v) {
    // The writers below are filled directly, so the check avoids building two messages that could
    // go nowhere.
    if (!IsNetworkRunning()) return;
    CBitWriter full;
    WriteDriverSync(full, driver, v);
    CBitWriter reduced;
    WriteDriverSyncReduced(reduced, driver, v);
    // Both forms are built from the same state before the relay, which receives them together.
    // Messages with a single form pass null in place of the reduced one.
    RelayVehicleSyncInRange(&driver, full, &reduced);
}

void WriteDriverPositionSync(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& v) {
    WriteReducedDriver(w, ESend::DriverPositionSync, driver, v, v.HasFlag2(VEHICLE_SIREN));
}

void SendDriverPositionSync(const CPlayerPool& driver, const CVehiclePool& v) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteDriverPositionSync(w, driver, v);
    RelayVehicleSyncInRange(&driver, w, nullptr);
}

void WriteVehicleStatusSync(CBitWriter& w, const CVehiclePool& v, bool lastBit) {
    // Field order differs from the driver sync: the angle comes before the speeds here, and no
    // driver ID is written because the vehicle alone is described.
    BeginMessage(ESend::VehicleStatusSync, w);
    w.WriteCompactId(v.GetID());
    WriteVec(w, v.m_position);
    w.WriteFloat(v.m_angle);
    const bool moving = IsPresent(v.m_velocity);
    w.WriteBit(moving);
    if (moving) WriteVec(w, v.m_velocity);
    const bool turning = IsPresent(v.m_turnSpeed);
    w.WriteBit(turning);
    if (turning) WriteVec(w, v.m_turnSpeed);
    w.WriteC8(VehicleHealthByte(v.GetHealth()));
    w.WriteC8(v.m_engineDamage);
    w.WriteBit(lastBit);
}

void SendVehicleStatusSync(const CPlayerPool& reporter, const CVehiclePool& v, bool broadcast, bool lastBit) {
    // Broadcast goes to everyone except the reporter regardless of distance; otherwise the message
    // goes through the range relay. Both branches write identical bytes.
    if (broadcast) {
        SendWritten(ESend::VehicleStatusSync, ToAllBut(reporter),
                    [&](CBitWriter& w) { WriteVehicleStatusSync(w, v, lastBit); });
        return;
    }
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteVehicleStatusSync(w, v, lastBit);
    RelayVehicleSyncInRange(&reporter, w, nullptr);
}

void WriteVehicleWrecked(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleWrecked, w);
    // The ID is a plain c16 here and in the removal message, unlike the compact ID used by the
    // other vehicle messages.
    w.WriteC16(v.GetID());
    WriteVec(w, v.m_position);
}

void SendVehicleWrecked(const CPlayerPool& player, const CVehiclePool& v) {
    SendWritten(ESend::VehicleWrecked, ToAllBut(player), [&](CBitWriter& w) { WriteVehicleWrecked(w, v); });
}

void WriteVehicleHealthChange(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleHealthChange, w);
    w.WriteCompactId(v.GetID());
    w.WriteC8(VehicleHealthByte(v.GetHealth()));
    w.WriteC8(v.m_engineDamage);
}

void SendVehicleHealthChange(const CPlayerPool& reporter, const CVehiclePool& v) {
    SendWritten(ESend::VehicleHealthChange, ToAllBut(reporter), [&](CBitWriter& w) { WriteVehicleHealthChange(w, v); });
}

void WriteVehicleAction17(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleAction17, w);
    w.WriteCompactId(v.GetID());
    // Both values are taken from the record, so the report has to be stored there before this is
    // sent.
    w.WriteFloat(v.m_reportValues[0]);
    w.WriteFloat(v.m_reportValues[1]);
}

void SendVehicleAction17(const CPlayerPool& reporter, const CVehiclePool& v) {
    SendWritten(ESend::VehicleAction17, ToAllBut(reporter), [&](CBitWriter& w) { WriteVehicleAction17(w, v); });
}

// ---- life cycle -----------------------------------------------------------------------------

void WriteVehicleRespawn(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleRespawn, w);
    w.WriteCompactId(v.GetID());
    // Position, angle, colours and status all come from the spawn fields, not the current ones, so
    // the message describes the vehicle's spawn state even if the record's live state has not been
    // reset yet.
    WriteCvec(w, v.m_spawnPosition);
    w.WriteFloat(v.m_spawnAngle);
    WriteColourBlock(w, v.m_spawnColour1, v.m_spawnColour2, v.m_spawnRgbColour1, v.m_spawnRgbColour2);
    w.WriteC8(v.m_spawnStatusByte);
}

void SendVehicleRespawn(const CVehiclePool& v) {
    SendWritten(ESend::VehicleRespawn, ToAll(), [&](CBitWriter& w) { WriteVehicleRespawn(w, v); });
}

void WriteVehicleCreate(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleCreate, w);
    w.WriteCompactId(v.GetID());
    w.WriteCompactInt(v.m_model);
    WriteCvec(w, v.m_position);
    w.WriteFloat(v.m_angle);
    WriteColourBlock(w, v.m_colour1, v.m_colour2, v.m_rgbColour1, v.m_rgbColour2);
    w.WriteC8(v.GetStatusByte());
    w.WriteC8(static_cast<uint8_t>(v.m_addon));
    // The doors are written without a count, so the reader must expect exactly as many bytes as
    // the damage record has doors.
    for (uint8_t door : v.m_damage.doors) w.WriteC8(door);
}

void SendVehicleCreate(CVehiclePool& v) {
    // Returning early also skips the marking below: with no network running, the vehicle must not
    // be recorded as known to players who were never told of it.
    if (!IsNetworkRunning()) return;
    SendWritten(ESend::VehicleCreate, ToAll(), [&](CBitWriter& w) { WriteVehicleCreate(w, v); });
    v.SetKnownTo(ALL_PLAYERS, true);
}

void WriteVehicleRemove(CBitWriter& w, const CVehiclePool& v) {
    BeginMessage(ESend::VehicleRemove, w);
    w.WriteC16(v.GetID());
}

void SendVehicleRemove(const CVehiclePool& v) {
    SendWritten(ESend::VehicleRemove, ToAll(), [&](CBitWriter& w) { WriteVehicleRemove(w, v); });
}

void WriteTrainCreate(CBitWriter& w, const CTrainPool& train) {
    BeginMessage(ESend::TrainCreate, w);
    // Creation and removal both cut the ID to its low 8 bits, so the two messages agree on which
    // train they name.
    w.WriteC8(static_cast<uint8_t>(train.GetID()));
    w.WriteC8(train.m_carriage);
    w.WriteC8(train.m_track);
}

void SendTrainCreate(const CTrainPool& train) {
    SendWritten(ESend::TrainCreate, ToAll(), [&](CBitWriter& w) { WriteTrainCreate(w, train); });
}

// Takes a bare ID, so no train record is needed to write the message.
void WriteTrainRemove(CBitWriter& w, uint16_t carriageId) {
    BeginMessage(ESend::TrainRemove, w);
    w.WriteC8(static_cast<uint8_t>(carriageId));
}

void SendTrainRemove(uint16_t carriageId) {
    SendWritten(ESend::TrainRemove, ToAll(), [&](CBitWriter& w) { WriteTrainRemove(w, carriageId); });
}

// ---- properties -----------------------------------------------------------------------------

void WriteVehicleProperty(CBitWriter& w, ESend row, const CVehiclePool& v, uint32_t first, uint32_t second) {
    // The row chooses both the header and the body. A row without a case below yields a message
    // with only the header and the vehicle ID.
    BeginMessage(row, w);
    w.WriteCompactId(v.GetID());
    switch (row) {
        case ESend::VehicleHealth:
            w.WriteC8(VehicleHealthByte(v.GetHealth()));
            break;
        case ESend::VehicleColours: {
            SPaletteRgb a{}, b{};
            // The result is ignored because the message always needs six bytes; entries that were
            // not filled stay zero. SendVehicleColours tests the pair beforehand and so never
            // sends such a message.
            PalettePair(v.m_colour1, v.m_colour2, a, b);
            WritePaletteRgb(w, a);
            WritePaletteRgb(w, b);
            break;
        }
        case ESend::VehicleRGBColour1:
            WriteRgb(w, v.m_rgbColour1);
            break;
        case ESend::VehicleRGBColour2:
            WriteRgb(w, v.m_rgbColour2);
            break;
        case ESend::VehicleSiren:
            w.WriteBit(v.HasFlag2(VEHICLE_SIREN));
            break;
        case ESend::VehicleSirenLight:
            w.WriteBit(v.HasFlag2(VEHICLE_SIREN_LIGHT));
            break;
        case ESend::VehicleExplode:
            // The number is the ID of the player handed to SendVehicleExplode.
            w.WriteC8(static_cast<uint8_t>(first));
            break;
        case ESend::VehicleFix:
            // The vehicle ID already says everything; no body follows.
            break;
        case ESend::VehiclePos:
            WriteCvec(w, v.m_position);
            break;
        case ESend::VehicleAngle:
            w.WriteFloat(v.m_angle);
            break;
        case ESend::VehicleEngineDamage:
            w.WriteC8(v.m_engineDamage);
            break;
        case ESend::VehicleLocked:
            w.WriteBit(v.HasFlag2(VEHICLE_LOCKED));
            break;
        case ESend::VehicleAddon:
            w.WriteC8(static_cast<uint8_t>(v.m_addon));
            break;
        case ESend::VehicleVelocity:
            WriteCvec(w, v.m_velocity);
            break;
        case ESend::VehicleLightState:
        case ESend::VehicleRadio:
            // The value comes from the caller and is not compared with anything stored in the
            // vehicle.
            w.WriteC8(static_cast<uint8_t>(first));
            break;
        case ESend::VehicleEngineState:
        case ESend::VehicleTaxiLight:
            w.WriteBit(first != 0);
            break;
        case ESend::VehicleAlpha:
            w.WriteC8(v.m_alpha);
            break;
        case ESend::VehicleVirtualWorld:
            w.WriteC8(v.m_virtualWorld);
            break;
        case ESend::VehicleWheelStatus:
            w.WriteC8(static_cast<uint8_t>(first));
            w.WriteC8(static_cast<uint8_t>(second));
            break;
        case ESend::VehicleDoorStatus:
            w.WriteC8(static_cast<uint8_t>(first));
            // The bound check keeps the array read valid; a door index past the end sends status
            // 0.
            w.WriteC8(first < VEHICLE_DOORS ? v.m_damage.doors[first] : 0);
            break;
        case ESend::VehiclePanelStatus:
            w.WriteC8(static_cast<uint8_t>(first));
            // Each panel has four bits. Panel 2 shifts by 8, so a panels value of 0x300 gives 3.
            // The modulo limits the shift to 0 through 28, which makes panel 8 read the same bits
            // as panel 0.
            w.WriteC8(static_cast<uint8_t>((v.m_damage.panels >> ((4 * first) % 32)) & 0x0F));
            break;
        case ESend::VehicleMarker:
            w.WriteC8(v.m_marker);
            break;
        case ESend::VehicleMarkerColour:
            w.WriteCompactId(v.m_markerColour);
            break;
        case ESend::VehicleMarkerScale:
            w.WriteC8(v.m_markerScale);
            break;
        case ESend::VehicleMarkerSprite:
            w.WriteC8(v.m_markerSprite);
            break;
        default:
            break;
    }
}

void SendVehicleHealth(const CVehiclePool& v) {
    SendProperty(ESend::VehicleHealth, v);
}
void SendVehicleColours(const CVehiclePool& v) {
    SPaletteRgb a{}, b{};
    // Sends nothing unless both indices have palette entries. The writer looks the pair up again,
    // so these local entries serve only for the test.
    if (!PalettePair(v.m_colour1, v.m_colour2, a, b)) return;
    SendProperty(ESend::VehicleColours, v);
}
void SendVehicleRGBColour1(const CVehiclePool& v) {
    SendProperty(ESend::VehicleRGBColour1, v);
}
void SendVehicleRGBColour2(const CVehiclePool& v) {
    SendProperty(ESend::VehicleRGBColour2, v);
}
void SendVehicleSiren(const CVehiclePool& v) {
    SendProperty(ESend::VehicleSiren, v);
}
void SendVehicleSirenLight(const CVehiclePool& v) {
    SendProperty(ESend::VehicleSirenLight, v);
}
void SendVehicleExplode(const CVehiclePool& v, const CPlayerPool& player) {
    // The player is named in the body only; the message still goes to everyone.
    SendProperty(ESend::VehicleExplode, v, player.Id());
}
void SendVehicleFix(const CVehiclePool& v) {
    SendProperty(ESend::VehicleFix, v);
}
void SendVehiclePos(const CVehiclePool& v) {
    SendProperty(ESend::VehiclePos, v);
}
void SendVehicleAngle(const CVehiclePool& v) {
    SendProperty(ESend::VehicleAngle, v);
}
void SendVehicleEngineDamage(const CVehiclePool& v) {
    SendProperty(ESend::VehicleEngineDamage, v);
}
void SendVehicleLocked(const CVehiclePool& v) {
    SendProperty(ESend::VehicleLocked, v);
}
void SendVehicleAddon(const CVehiclePool& v) {
    SendProperty(ESend::VehicleAddon, v);
}
void SendVehicleVelocity(const CVehiclePool& v) {
    SendProperty(ESend::VehicleVelocity, v);
}
void SendVehicleLightState(const CVehiclePool& v, uint8_t state) {
    SendProperty(ESend::VehicleLightState, v, state);
}
void SendVehicleEngineState(const CVehiclePool& v, bool on) {
    // The 1 or 0 becomes a single bit in the writer, which tests for nonzero.
    SendProperty(ESend::VehicleEngineState, v, on ? 1 : 0);
}
void SendVehicleTaxiLight(const CVehiclePool& v, bool on) {
    SendProperty(ESend::VehicleTaxiLight, v, on ? 1 : 0);
}
void SendVehicleRadio(const CVehiclePool& v, uint8_t station) {
    SendProperty(ESend::VehicleRadio, v, station);
}
void SendVehicleAlpha(const CVehiclePool& v) {
    SendProperty(ESend::VehicleAlpha, v);
}
void SendVehicleVirtualWorld(const CVehiclePool& v) {
    SendProperty(ESend::VehicleVirtualWorld, v);
}
void SendVehicleWheelStatus(const CVehiclePool& v, uint8_t wheel, uint8_t status) {
    // The one property that uses both numbers: the wheel index goes first, then its status,
    // neither checked against the vehicle.
    SendProperty(ESend::VehicleWheelStatus, v, wheel, status);
}
void SendVehicleDoorStatus(const CVehiclePool& v, uint8_t door) {
    // Only the index is passed. The status is read from the damage record, so update that first;
    // the same holds for panels.
    SendProperty(ESend::VehicleDoorStatus, v, door);
}
void SendVehiclePanelStatus(const CVehiclePool& v, uint8_t panel) {
    SendProperty(ESend::VehiclePanelStatus, v, panel);
}
void SendVehicleMarker(const CVehiclePool& v) {
    // Marker type, colour, scale and sprite are separate messages, so changing several of them
    // takes one call for each.
    SendProperty(ESend::VehicleMarker, v);
}
void SendVehicleMarkerColour(const CVehiclePool& v) {
    SendProperty(ESend::VehicleMarkerColour, v);
}
void SendVehicleMarkerScale(const CVehiclePool& v) {
    SendProperty(ESend::VehicleMarkerScale, v);
}
void SendVehicleMarkerSprite(const CVehiclePool& v) {
    SendProperty(ESend::VehicleMarkerSprite, v);
}
