/*
 * Keeps the tables of client scripts, sounds, sprites and custom colours, and fills each file
 * record's hash and existence from the disk. A sound or sprite tries to complete itself in both of
 * its setters, while a client script has its file name from construction and looks at the disk in
 * SetFolder. The disk is read only in those setters, so a file changed later keeps its old hash
 * until one is called again.
 */
#include "world/client_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "SuperFastHash.h"
#include "world/bounded_text.h"

CClientScriptTable ClientScriptTable;
CSoundTable SoundTable;
CSpriteTable SpriteTable;
CCustomColourTable CustomColourTable;

namespace {

// Paths are built in a buffer of this many characters; a longer one is cut, as the records'
// names are bounded so that no accepted name reaches the limit.
constexpr size_t kPathBuffer = 384;

// Looks at the file: exists and hash are set when it is a readable regular file; a missing
// file only clears exists.
void Complete(const char* path, uint32_t& hash, bool& exists) {
    if (!IsExistingFile(path)) {
        exists = false;
        return;
    }
    // The hash means something only while exists is true, since the branch above leaves its old
    // value standing.
    exists = true;
    hash = HashClientFile(path);
}

void CompleteJoined(const char* folder, const char* file, uint32_t& hash, bool& exists) {
    // The first of the two setters on a new record ends here with hash and exists untouched.
    // SetFile("a.wav") stops, then SetFolder("sounds") goes on to look at "sounds/a.wav".
    if (!*folder || !*file) return;
    char path[kPathBuffer];
    // The longest join is 255 + 1 + 63 = 319 characters, which fits the buffer with its NUL.
    std::snprintf(path, sizeof(path), "%s/%s", folder, file);
    Complete(path, hash, exists);
}

template <typename T, typename Table>
T* FindByFile(const Table& table, const char* file) {
    T* found = nullptr;
    if (!file) return nullptr;
    table.ForEach([&](T* record) {
        // True goes on to the next record and false ends the walk. Stored names are cut at 63
        // characters, so a longer text never matches.
        if (std::strcmp(record->m_file, file) != 0) return true;
        found = record;
        return false;
    });
    return found;
}

template <typename T, typename Table>
size_t CountExisting(const Table& table) {
    size_t n = 0;
    table.ForEach([&](T* record) { n += record->m_exists ? 1 : 0; });
    return n;
}

}  // namespace

bool IsExistingFile(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one.
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return access(path, R_OK) == 0;
}

uint32_t HashClientFile(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return 0;
    uint32_t hash = SuperFastHashFilePtr(file);
    std::fclose(file);
    return hash;
}

// The name is cut at 31 characters. The disk is not looked at until SetFolder, so m_exists stays
// false until then.
CClientScript::CClientScript(size_t id, const char* file) : m_id(static_cast<uint16_t>(id)) {
    SetBoundedText(m_file, file);
}

void CClientScript::SetFolder(const char* folder) {
    SetBoundedText(m_folder, folder);
    if (!*m_file) return;
    char path[kPathBuffer];
    // Folder "race" and file "main.nut" give "./Scripts/race/main.nut". Two full names make 10 +
    // 31 + 1 + 31 = 73 characters.
    std::snprintf(path, sizeof(path), "./Scripts/%s/%s", m_folder, m_file);
    Complete(path, m_hash, m_exists);
}

void CFolderFileRecord::SetFolder(const char* folder) {
    SetBoundedText(m_folder, folder);
    CompleteJoined(m_folder, m_file, m_hash, m_exists);
}

void CFolderFileRecord::SetFile(const char* file) {
    SetBoundedText(m_file, file);
    CompleteJoined(m_folder, m_file, m_hash, m_exists);
}

CClientScript* AllocateClientScript(const char* file) {
    return ClientScriptTable.Allocate(file);
}
bool DeleteClientScript(CClientScript* script) {
    return ClientScriptTable.Delete(script);
}
CClientScript* LookupClientScript(uint16_t id) {
    return ClientScriptTable.Lookup(id);
}
size_t FindFreeClientScriptSlot() {
    return ClientScriptTable.FindFreeSlot();
}
void ReleaseAllClientScripts() {
    ClientScriptTable.ReleaseAll();
}
size_t ClientScriptCount() {
    return ClientScriptTable.Count();
}

CSound* AllocateSound() {
    return SoundTable.Allocate();
}
bool DeleteSound(CSound* sound) {
    return SoundTable.Delete(sound);
}
CSound* LookupSound(uint16_t id) {
    return SoundTable.Lookup(id);
}
CSound* FindSoundByFile(const char* file) {
    return FindByFile<CSound>(SoundTable, file);
}
// Counts the sounds whose file was there when a setter last looked, whereas SoundCount takes the
// table's own count.
size_t CountAvailableSounds() {
    return CountExisting<CSound>(SoundTable);
}
size_t FindFreeSoundSlot() {
    return SoundTable.FindFreeSlot();
}
void ReleaseAllSounds() {
    SoundTable.ReleaseAll();
}
size_t SoundCount() {
    return SoundTable.Count();
}

CSprite* AllocateSprite() {
    return SpriteTable.Allocate();
}
bool DeleteSprite(CSprite* sprite) {
    return SpriteTable.Delete(sprite);
}
CSprite* LookupSprite(uint16_t id) {
    return SpriteTable.Lookup(id);
}
CSprite* FindSpriteByFile(const char* file) {
    return FindByFile<CSprite>(SpriteTable, file);
}
size_t CountAvailableSprites() {
    return CountExisting<CSprite>(SpriteTable);
}
size_t FindFreeSpriteSlot() {
    return SpriteTable.FindFreeSlot();
}
void ReleaseAllSprites() {
    SpriteTable.ReleaseAll();
}
size_t SpriteCount() {
    return SpriteTable.Count();
}

CCustomColour* AllocateCustomColour() {
    return CustomColourTable.Allocate();
}
CCustomColour* LookupCustomColour(uint16_t id) {
    return CustomColourTable.Lookup(id);
}
size_t FindFreeCustomColourSlot() {
    return CustomColourTable.FindFreeSlot();
}
void ReleaseAllCustomColours() {
    CustomColourTable.ReleaseAll();
}
size_t CustomColourCount() {
    return CustomColourTable.Count();
}
