#pragma once
// Builders of family 135 (ID_WORLD_MESSAGE): changes of the shared world, always to every
// player. All share the row WorldMessage of net/send_triples.h (stamped, one triple); the
// sub-ID is the builder's. The clock, weather and lock values are read from where they are
// stored; everything else is an argument.
//
// Thread: game loop (the main thread while the configuration file runs, when there is no peer
// and nothing is sent).  Lock: world lock held by the caller.

#include <cstdint>

class CBitWriter;

enum EWorldMessage : uint8_t {
    WORLD_WEATHER = 0,
    WORLD_GAME_TIME = 2,
    WORLD_TIME_LOCK = 3,
    WORLD_GRAVITY = 4,
    WORLD_GAME_SPEED = 5,
    WORLD_FIRE_CREATE = 6,
    WORLD_EXPLOSION_CREATE = 7,
    WORLD_FIRE_EXTINGUISH = 8,
    WORLD_FIRE_EXTINGUISH_ALL = 9,
    WORLD_BRIDGE_CLOSE = 10,
    WORLD_BRIDGE_OPEN = 11,
    WORLD_GARAGE_OPEN = 12,
    WORLD_GARAGE_CLOSE = 13,
};

void WriteWeather(CBitWriter& w);
void SendWeather();
void WriteGameTime(CBitWriter& w);
void SendGameTime();
void WriteTimeLock(CBitWriter& w);
void SendTimeLock();
void WriteGravity(CBitWriter& w);
void SendGravity();
void WriteGameSpeed(CBitWriter& w);
void SendGameSpeed();
void WriteFireCreate(CBitWriter& w, const float position[3], float size);
void SendFireCreate(const float position[3], float size);
void WriteExplosionCreate(CBitWriter& w, const float position[3], uint8_t type);
void SendExplosionCreate(const float position[3], uint8_t type);
void WriteFireExtinguish(CBitWriter& w, const float position[3], float radius);
void SendFireExtinguish(const float position[3], float radius);
void WriteFireExtinguishAll(CBitWriter& w);
void SendFireExtinguishAll();
// flag 1: the cycle starts the rise; 0: the bridge is raised at once.
void WriteBridgeClose(CBitWriter& w, bool flag);
void SendBridgeClose(bool flag);
void WriteBridgeOpen(CBitWriter& w);
void SendBridgeOpen();
void WriteGarageOpen(CBitWriter& w, uint8_t garage);
void SendGarageOpen(uint8_t garage);
void WriteGarageClose(CBitWriter& w, uint8_t garage);
void SendGarageClose(uint8_t garage);
