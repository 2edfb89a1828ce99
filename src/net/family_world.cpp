/*
 * Builds and sends the messages about the shared world: weather, clock, physics settings, fires,
 * explosions, bridges and garages. Each Write function produces a complete message, header first,
 * and its Send twin passes that function on to go to all players. Weather, time, time lock,
 * gravity and game speed are read from the global settings while the message is written, so a
 * caller must store a new value before sending it. The others take their values as arguments and
 * store nothing.
 */
#include "net/family_world.h"

#include "core/settings.h"
#include "net/codec.h"
#include "net/send.h"
#include "world/server_wide.h"

namespace {

// The family's one row, with this message's sub-ID in place of the row's.
void BeginWorld(EWorldMessage subId, CBitWriter& w) {
    // Family and stamping come from the shared row, so a change to that row affects every message
    // built here.
    const SSendEntry& row = SendRow(ESend::WorldMessage);
    WriteMessageHeader(row.family, subId, w, row.stamped);
}

// Takes a plain Write function when the message needs no arguments, or a lambda that supplies
// them.
template <typename WriteWhole>
void SendWorld(WriteWhole&& writeWhole) {
    SendWritten(ESend::WorldMessage, ToAll(), writeWhole);
}

void WriteVec(CBitWriter& w, const float v[3]) {
    w.WriteVector(v[0], v[1], v[2]);
}

}  // namespace

void WriteWeather(CBitWriter& w) {
    BeginWorld(WORLD_WEATHER, w);
    w.WriteC8(g_serverWide.weather);
}
void SendWeather() {
    SendWorld(WriteWeather);
}

void WriteGameTime(CBitWriter& w) {
    BeginWorld(WORLD_GAME_TIME, w);
    w.WriteC8(g_settings.hour);
    w.WriteC8(g_settings.minute);
}
void SendGameTime() {
    SendWorld(WriteGameTime);
}

void WriteTimeLock(CBitWriter& w) {
    BeginWorld(WORLD_TIME_LOCK, w);
    // Carries only the lock bit; the hour and minute travel in their own message.
    w.WriteBit(g_settings.timelock);
}
void SendTimeLock() {
    SendWorld(WriteTimeLock);
}

void WriteGravity(CBitWriter& w) {
    BeginWorld(WORLD_GRAVITY, w);
    w.WriteFloat(g_settings.gravity);
}
void SendGravity() {
    SendWorld(WriteGravity);
}

void WriteGameSpeed(CBitWriter& w) {
    BeginWorld(WORLD_GAME_SPEED, w);
    w.WriteFloat(g_settings.gamespeed);
}
void SendGameSpeed() {
    SendWorld(WriteGameSpeed);
}

void WriteFireCreate(CBitWriter& w, const float position[3], float size) {
    BeginWorld(WORLD_FIRE_CREATE, w);
    WriteVec(w, position);
    w.WriteFloat(size);
}
void SendFireCreate(const float position[3], float size) {
    // The lambda binds position and size, because SendWorld expects something that takes only the
    // writer.
    SendWorld([&](CBitWriter& w) { WriteFireCreate(w, position, size); });
}

void WriteExplosionCreate(CBitWriter& w, const float position[3], uint8_t type) {
    BeginWorld(WORLD_EXPLOSION_CREATE, w);
    WriteVec(w, position);
    w.WriteC8(type);
}
void SendExplosionCreate(const float position[3], uint8_t type) {
    SendWorld([&](CBitWriter& w) { WriteExplosionCreate(w, position, type); });
}

void WriteFireExtinguish(CBitWriter& w, const float position[3], float radius) {
    BeginWorld(WORLD_FIRE_EXTINGUISH, w);
    WriteVec(w, position);
    w.WriteFloat(radius);
}
void SendFireExtinguish(const float position[3], float radius) {
    SendWorld([&](CBitWriter& w) { WriteFireExtinguish(w, position, radius); });
}

void WriteFireExtinguishAll(CBitWriter& w) {
    // The sub-ID says it all, so the message ends after its header.
    BeginWorld(WORLD_FIRE_EXTINGUISH_ALL, w);
}
void SendFireExtinguishAll() {
    SendWorld(WriteFireExtinguishAll);
}

// Closing carries a flag bit, while opening is a bare header, so the two layouts are not
// interchangeable.
void WriteBridgeClose(CBitWriter& w, bool flag) {
    BeginWorld(WORLD_BRIDGE_CLOSE, w);
    w.WriteBit(flag);
}
void SendBridgeClose(bool flag) {
    SendWorld([flag](CBitWriter& w) { WriteBridgeClose(w, flag); });
}

void WriteBridgeOpen(CBitWriter& w) {
    BeginWorld(WORLD_BRIDGE_OPEN, w);
}
void SendBridgeOpen() {
    SendWorld(WriteBridgeOpen);
}

// The garage number is written as given, without a range check. Closing uses the same layout, and
// only the sub-ID tells the two apart.
void WriteGarageOpen(CBitWriter& w, uint8_t garage) {
    BeginWorld(WORLD_GARAGE_OPEN, w);
    w.WriteC8(garage);
}
void SendGarageOpen(uint8_t garage) {
    SendWorld([garage](CBitWriter& w) { WriteGarageOpen(w, garage); });
}

void WriteGarageClose(CBitWriter& w, uint8_t garage) {
    BeginWorld(WORLD_GARAGE_CLOSE, w);
    w.WriteC8(garage);
}
void SendGarageClose(uint8_t garage) {
    SendWorld([garage](CBitWriter& w) { WriteGarageClose(w, garage); });
}
