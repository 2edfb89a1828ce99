#pragma once
// The files script folders hand to the clients (client scripts, sounds, sprites), one plain
// record per file with the file's hash and whether it exists, and the custom colours of the
// content file. A file record completes itself when both its folder and its file name are set:
// it then looks at the file and takes the network library's SuperFastHash of its content.
//
// Thread: game loop (main thread during start-up).

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"

class CClientScript {
public:
    explicit CClientScript(size_t id, const char* file = nullptr);
    size_t GetId() const { return m_id; }
    // The file is looked for at "./Scripts/<folder>/<file>".
    void SetFolder(const char* folder);

    uint16_t m_id;
    char m_folder[32] = {};
    char m_file[32] = {};
    uint32_t m_hash = 0;
    bool m_exists = false;
};

// A file looked for at "<folder>/<file>" once both are set, in either order.
class CFolderFileRecord {
public:
    void SetFolder(const char* folder);
    void SetFile(const char* file);

    char m_file[64] = {};
    char m_folder[256] = {};
    uint32_t m_hash = 0;
    bool m_exists = false;
};

class CSound : public CFolderFileRecord {
public:
    explicit CSound(size_t id) : m_id(static_cast<uint16_t>(id)) {}
    size_t GetId() const { return m_id; }

    uint16_t m_id;
};

class CSprite : public CFolderFileRecord {
public:
    explicit CSprite(size_t id) : m_id(static_cast<uint16_t>(id)) {}
    size_t GetId() const { return m_id; }

    uint16_t m_id;
    char m_scriptName[130] = {};  // the script folder that declared it, at most 127 characters
};

class CCustomColour {
public:
    explicit CCustomColour(size_t id) : m_id(static_cast<uint16_t>(id)) {}
    size_t GetId() const { return m_id; }

    uint16_t m_id;
    uint32_t m_colour = 0xFF000000u;  // ARGB: opaque black
};

using CClientScriptTable = CEntityTable<CClientScript, MAX_CLIENT_SCRIPTS, EntityKind::ClientScript>;
using CSoundTable = CEntityTable<CSound, MAX_SOUNDS, EntityKind::Sound>;
using CSpriteTable = CEntityTable<CSprite, MAX_SPRITES, EntityKind::Sprite>;
using CCustomColourTable = CEntityTable<CCustomColour, MAX_CUSTOM_COLOURS, EntityKind::CustomColour>;

extern CClientScriptTable ClientScriptTable;
extern CSoundTable SoundTable;
extern CSpriteTable SpriteTable;
extern CCustomColourTable CustomColourTable;

// Checksum of a whole file as the clients compute it; 0 when it cannot be read.
uint32_t HashClientFile(const char* path);
// A regular file that opens for reading (a directory opens too on Linux, and is no file).
bool IsExistingFile(const char* path);

CClientScript* AllocateClientScript(const char* file);
bool DeleteClientScript(CClientScript* script);
CClientScript* LookupClientScript(uint16_t id);
size_t FindFreeClientScriptSlot();
void ReleaseAllClientScripts();
size_t ClientScriptCount();

CSound* AllocateSound();
bool DeleteSound(CSound* sound);
CSound* LookupSound(uint16_t id);
// First sound in ID order whose file equals the text exactly (case-sensitive); null for none.
CSound* FindSoundByFile(const char* file);
size_t CountAvailableSounds();
size_t FindFreeSoundSlot();
void ReleaseAllSounds();
size_t SoundCount();

CSprite* AllocateSprite();
bool DeleteSprite(CSprite* sprite);
CSprite* LookupSprite(uint16_t id);
CSprite* FindSpriteByFile(const char* file);
size_t CountAvailableSprites();
size_t FindFreeSpriteSlot();
void ReleaseAllSprites();
size_t SpriteCount();

CCustomColour* AllocateCustomColour();
CCustomColour* LookupCustomColour(uint16_t id);
size_t FindFreeCustomColourSlot();
void ReleaseAllCustomColours();
size_t CustomColourCount();
