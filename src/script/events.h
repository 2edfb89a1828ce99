#pragma once
// Script events: a named call with typed arguments made into every script in load order.
// A handler cancels the event only by returning the integer 0; false, null, 0.0 and a handler
// that fails with an error do not. Entities passed as arguments stay alive for the whole
// delivery, across all scripts.
//
// Usage, on one thread: BeginScriptEvent, the adders in the handler's parameter order, then
// exactly one CallScriptEvent (it leaves the script lock that BeginScriptEvent took).
//
// Thread: the game loop (the main thread for "onServerStart").  Lock: the script lock, held
// from BeginScriptEvent until CallScriptEvent returns; recursive, so handlers may raise events.

#include <cstdint>
#include <mutex>

#include "script/script_entity.h"

constexpr int MAX_EVENT_ARGS = 32;
constexpr int MAX_EVENT_NAME = 63;
constexpr int MAX_EVENT_STRING = 255;

struct CScriptEventArgs {
    char name[MAX_EVENT_NAME + 1] = {0};
    uint32_t type[MAX_EVENT_ARGS] = {0};
    union Slot {
        int32_t i;
        float f;
        uint8_t b;
        void* p;
        ScriptEntityRef entity;
        float vec[3];
        char s[MAX_EVENT_STRING + 1];
    } value[MAX_EVENT_ARGS];
    uint32_t count = 0;
};

// The script lock (g_scriptLock, kept with the script list in script/script.h).
std::recursive_mutex& ScriptLock();

void BeginScriptEvent(const char* name);
void AddEventArgString(const char* text);  // first 255 characters; empty arrives as null
void AddEventArgInt(int32_t value);
void AddEventArgFloat(float value);
void AddEventArgBool(bool value);
void AddEventArgUserPointer(void* value);
void AddEventArgNull();
void AddEventArgVector(float x, float y, float z);
// ref.kind is the argument's type code (SCRIPT_ARG_PLAYER ... SCRIPT_ARG_SPAWNCLASS).
void AddEventArgEntity(const ScriptEntityRef& ref);
void AddEventArgPlayer(uint32_t playerId);
void AddEventArgVehicle(uint32_t vehicleId);
void AddEventArgPickup(uint32_t pickupId);
void AddEventArgCheckpoint(uint32_t checkpointId, int32_t owner = -1);
void AddEventArgSphere(uint32_t sphereId, int32_t owner = -1);
void AddEventArgSpawnClass(uint32_t classId);
// Appends a raw code and value slot (codes that push nothing included). Null value: zeroed.
void AddEventArgRaw(uint32_t type, const CScriptEventArgs::Slot* value);

// Delivers the pending event; false when a handler cancelled it.
bool CallScriptEvent();
