#pragma once
// Builders of family 138 (ID_SPAWNCLASS_MESSAGE): every change of a spawn class, to every
// player. All share the row SpawnClassMessage of net/send_triples.h; the sub-ID is the
// builder's. Each reads the class as stored and sends nothing when the ID names no class.
// The slot of the weapon messages is the record's, 0..11.
//
// Thread: game loop (the main thread during start-up, when there is no peer and nothing is
// sent).  Lock: world lock held by the caller.

#include <cstddef>
#include <cstdint>

class CBitWriter;
class CSpawnClass;

enum ESpawnClassMessage : uint8_t {
    SPAWNCLASS_CREATE = 0,
    SPAWNCLASS_SKIN = 1,
    SPAWNCLASS_TEAM = 2,
    SPAWNCLASS_COLOUR = 3,
    SPAWNCLASS_SPAWN_SCREEN = 4,
    SPAWNCLASS_POS = 5,
    SPAWNCLASS_ANGLE = 6,
    SPAWNCLASS_ADD_WEAPON = 7,
    SPAWNCLASS_REMOVE_WEAPON = 8,
};

// The new class without its weapons: they follow one by one as SPAWNCLASS_ADD_WEAPON.
void WriteSpawnClassCreate(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassCreate(size_t classId);
void WriteSpawnClassSkin(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassSkin(size_t classId);
void WriteSpawnClassTeam(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassTeam(size_t classId);
void WriteSpawnClassColour(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassColour(size_t classId);
void WriteSpawnClassSpawnScreen(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassSpawnScreen(size_t classId);
void WriteSpawnClassPos(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassPos(size_t classId);
void WriteSpawnClassAngle(CBitWriter& w, const CSpawnClass& c);
void SendSpawnClassAngle(size_t classId);
// The slot's weapon and ammunition as stored now. A slot of 12 or more sends nothing.
void WriteSpawnClassAddWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot);
void SendSpawnClassAddWeapon(size_t classId, uint8_t slot);
void WriteSpawnClassRemoveWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot);
void SendSpawnClassRemoveWeapon(size_t classId, uint8_t slot);
