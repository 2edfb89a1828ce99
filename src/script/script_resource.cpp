/*
 * Loads a folder under Scripts/ as one unit and takes it down again. A load claims a slot in a
 * fixed table, parses the folder's Script.xml, then makes three passes over the entries: scripts,
 * sounds, sprites. The record keeps what each pass added, and deletion works from those lists.
 * Because a script may ask for the unload of a folder whose code is still running, such a request
 * can be left as a mark on the record, which RunPendingScriptUnloads acts on once the folder is
 * idle.
 */
#include "script/script_resource.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "script/event_names.h"
#include "script/host_api.h"
#include "script/manifest.h"
#include "script/script.h"
#include "world/bounded_text.h"
#include "world/client_files.h"

namespace {

// A null slot is free, and a record's id is its index here. g_resourceCount must change together
// with the slots.
CScriptResource* g_resources[MAX_SCRIPT_RESOURCES] = {nullptr};
int g_resourceCount = 0;

// Widths of the names the records hold.
constexpr size_t kMaxFolderName = 255;
constexpr size_t kMaxScriptFile = 63;
constexpr size_t kMaxScriptPath = 127;
constexpr size_t kMaxClientScriptName = 31;  // folder and file of a client script record
constexpr size_t kMaxClientFile = 63;        // a sound's or sprite's file name
constexpr size_t kMaxSpriteFolder = 127;     // "Scripts/<folder>/Sprites/" in a sprite record

bool IsReadableFile(const std::string& path) {
    return IsExistingFile(path.c_str());
}

// Leaves the output untouched on failure. An empty file counts as read and gives an empty text.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Both texts go in as arguments of a fixed format, so a percent sign in a file name is printed as
// it stands.
void ReportManifest(const std::string& manifest, const char* what) {
    std::string m = SanitizeText(manifest), w = SanitizeText(what);
    PrintTagLine("WARNING", CONSOLE_YELLOW, "%s %s", m.c_str(), w.c_str());
    LogServerMessage("[WARNING] %s %s", LOG_WARNING, m.c_str(), w.c_str());
}

void RefuseName(const std::string& manifest, const std::string& file, const char* why) {
    std::string m = SanitizeText(manifest), f = SanitizeText(file);
    PrintAndLog({"WARNING", CONSOLE_YELLOW, LOG_WARNING}, "%s: \"%s\" %s, not loaded", m.c_str(), f.c_str(), why);
}

// A name from the manifest that may be joined to its folder; refusals are reported.
bool AcceptName(const std::string& manifest, const std::string& file, size_t maxLength) {
    if (!IsContainedName(file)) {
        RefuseName(manifest, file, "names a file outside its folder");
        return false;
    }
    if (file.size() > maxLength) {
        RefuseName(manifest, file, "is too long");
        return false;
    }
    return true;
}

// Frees the records a folder added; a handle whose record is gone already is skipped.
template <typename Table, typename Del>
void FreeRecords(const Table& table, std::vector<CEntityHandle>& handles, Del del) {
    for (const CEntityHandle& h : handles)
        if (auto* record = table.ResolveExact(h)) del(record);
    // Emptied so that a second call on the same record frees nothing.
    handles.clear();
}

void FreeClientFiles(CScriptResource* r) {
    FreeRecords(SoundTable, r->sounds, DeleteSound);
    FreeRecords(SpriteTable, r->sprites, DeleteSprite);
    FreeRecords(ClientScriptTable, r->clientScripts, DeleteClientScript);
}

}  // namespace

// The name "." is refused by its own test because "Scripts/./" is the Scripts folder itself. A
// name of 255 characters passes, one of 256 does not.
bool IsValidScriptFolderName(const char* name) {
    if (!name || !*name) return false;
    std::string n(name);
    return n.size() <= kMaxFolderName && IsContainedName(n) && n != ".";
}

// Takes the lowest free slot; null when none is left or the record cannot be allocated. It does
// not look for an existing record of the same name.
CScriptResource* CreateScriptResource(const char* name) {
    for (int i = 0; i < MAX_SCRIPT_RESOURCES; ++i) {
        if (g_resources[i]) continue;
        CScriptResource* r = new (std::nothrow) CScriptResource();
        if (!r) return nullptr;
        // The id is one byte, so the table must not grow beyond 256 slots.
        r->id = (uint8_t)i;
        r->name = name ? std::string(name).substr(0, kMaxFolderName) : std::string();
        g_resources[i] = r;
        ++g_resourceCount;
        return r;
    }
    return nullptr;
}

// False means a null record or an unusable manifest, and then nothing has been added yet. A
// refused script entry clears r->complete but the load goes on and returns true; a refused sound
// or sprite leaves r->complete as it was.
bool LoadScriptResource(CScriptResource* r) {
    if (!r) return false;
    const std::string folder = "Scripts/" + r->name + "/";
    const std::string manifestPath = folder + "Script.xml";
    std::string text;
    if (!IsReadableFile(manifestPath) || !ReadWholeFile(manifestPath, text)) {
        ReportManifest(manifestPath, "cannot be opened");
        return false;
    }
    std::vector<ScriptManifestEntry> entries;
    std::string error;
    if (!ParseScriptManifest(text.c_str(), entries, &error)) {
        ReportManifest(manifestPath, ("could not be read (" + error + ")").c_str());
        return false;
    }

    // Clears the mark on each way out, exceptions included. The mark is needed because a script's
    // top-level code runs inside CreateScript, before the script is in r->scripts, so the
    // open-frame test alone would call the folder idle and let it be freed under this loop.
    struct LoadingMark {
        CScriptResource* r;
        ~LoadingMark() { r->loading = false; }
    } mark{r};
    r->loading = true;
    // Manifest order matters: each server script runs and gets its load event before the next one
    // is created.
    for (const ScriptManifestEntry& e : entries) {
        if (e.kind != ScriptManifestEntry::SCRIPT) continue;
        if (!AcceptName(manifestPath, e.file, kMaxScriptFile)) {
            r->complete = false;
            continue;
        }
        std::string path = folder + e.file;
        if (!IsReadableFile(path)) {
            RefuseName(manifestPath, e.file, "cannot be opened");
            r->complete = false;
            continue;
        }
        if (e.client) {
            // Client records hold shorter names than server paths do. A folder name of 40
            // characters can still carry server scripts, while its client entries are refused,
            // with the folder named in the warning.
            if (r->name.size() > kMaxClientScriptName) {
                RefuseName(manifestPath, r->name, "is too long");
                r->complete = false;
                continue;
            }
            if (e.file.size() > kMaxClientScriptName) {
                RefuseName(manifestPath, e.file, "is too long");
                r->complete = false;
                continue;
            }
            if (CClientScript* cs = AllocateClientScript(e.file.c_str())) {
                cs->SetFolder(r->name.c_str());
                if (cs->m_exists)
                    r->clientScripts.push_back(ClientScriptTable.HandleOf(cs));
                else
                    DeleteClientScript(cs);
            }
            continue;
        }
        // A file name within its own limit can still give too long a path: a folder of 60
        // characters and a file of 63 make 8 + 60 + 1 + 63 = 132, above the 127 that CScript's
        // path buffer holds beside its terminator.
        if (path.size() > kMaxScriptPath) {
            RefuseName(manifestPath, e.file, "is too long");
            r->complete = false;
            continue;
        }
        CScript* script = CreateScript(path.c_str());
        if (!script) {
            r->complete = false;
            continue;
        }
        // The compiler or the VM has printed the error itself.
        if (!script->FileRan()) r->complete = false;
        { CScopedScriptCall call(script, EventName(EEvent::ScriptLoad)); }
        // Added even when the file failed to run, since deleting the folder frees just the scripts
        // in this list.
        r->scripts.push_back(script);
    }
    for (const ScriptManifestEntry& e : entries) {
        if (e.kind != ScriptManifestEntry::SOUND) continue;
        if (!AcceptName(manifestPath, e.file, kMaxClientFile)) continue;
        // A sound already registered is skipped quietly and stays with the folder that registered
        // it first.
        if (!IsReadableFile("Sounds/" + e.file) || FindSoundByFile(e.file.c_str())) continue;
        CSound* sound = AllocateSound();
        if (!sound) continue;
        sound->SetFolder("Sounds/");
        sound->SetFile(e.file.c_str());
        r->sounds.push_back(SoundTable.HandleOf(sound));
    }
    const std::string spriteFolder = folder + "Sprites/";
    bool spriteFolderRefused = false;
    for (const ScriptManifestEntry& e : entries) {
        if (e.kind != ScriptManifestEntry::SPRITE) continue;
        // The fixed parts take 17 characters, so folder names of up to 110 pass.
        if (spriteFolder.size() > kMaxSpriteFolder) {
            // Cutting the folder would look into another one; say it once per folder.
            if (!spriteFolderRefused) RefuseName(manifestPath, spriteFolder, "is too long");
            spriteFolderRefused = true;
            continue;
        }
        if (!AcceptName(manifestPath, e.file, kMaxClientFile)) continue;
        if (!IsReadableFile(spriteFolder + e.file) || FindSpriteByFile(e.file.c_str())) continue;
        CSprite* sprite = AllocateSprite();
        if (!sprite) continue;
        sprite->SetFolder(spriteFolder.c_str());
        sprite->SetFile(e.file.c_str());
        SetBoundedText(sprite->m_scriptName, r->name.c_str(), 127);
        r->sprites.push_back(SpriteTable.HandleOf(sprite));
    }
    return true;
}

// Null for a bad name, a full table or an unusable manifest. A folder that loaded with errors is
// still returned, so callers check r->complete.
CScriptResource* LoadScriptFolder(const char* name) {
    if (!IsValidScriptFolderName(name)) return nullptr;
    CScriptResource* r = CreateScriptResource(name);
    if (!r) return nullptr;
    if (!LoadScriptResource(r)) {
        DeleteScriptResource(r);
        return nullptr;
    }
    return r;
}

CScriptResource* FindScriptResource(const char* name) {
    if (!name) return nullptr;
    for (CScriptResource* r : g_resources)
        if (r && r->name == name) return r;
    return nullptr;
}

// Unlinks first, so unload handlers run by DeleteScript no longer find the folder by name or slot.
// Client records go after the scripts. It does not test for open calls; the caller must know that
// none is running.
void DeleteScriptResource(CScriptResource* r) {
    if (!r) return;
    if (r->id < MAX_SCRIPT_RESOURCES && g_resources[r->id] == r) {
        g_resources[r->id] = nullptr;
        --g_resourceCount;
    }
    for (CScript* s : r->scripts) DeleteScript(s);
    FreeClientFiles(r);
    delete r;
}

int ScriptResourceCount() {
    return g_resourceCount;
}

CScriptResource* ScriptResourceAt(int slot) {
    return slot >= 0 && slot < MAX_SCRIPT_RESOURCES ? g_resources[slot] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Console commands and the core's calls.

void ConsoleLoadScript(const char* name) {
    if (!name || !*name) return;
    if (!IsValidScriptFolderName(name)) {
        std::string n = SanitizeText(name);
        PrintTagLine("WARNING", CONSOLE_YELLOW, "\"%s\" is not a folder inside Scripts/, not loaded", n.c_str());
        return;
    }
    std::string n = SanitizeText(name);
    CScriptResource* r = LoadScriptFolder(name);
    if (!r) {
        PrintTagLine("SCRIPT LOAD", CONSOLE_RED, "%s could not be loaded", n.c_str());
        LogServerMessage("[SCRIPT LOAD] %s could not be loaded", LOG_WARNING, n.c_str());
    } else if (!r->complete) {
        PrintTagLine("SCRIPT LOAD", CONSOLE_RED, "%s has been loaded with errors", n.c_str());
        LogServerMessage("[SCRIPT LOAD] %s has been loaded with errors", LOG_WARNING, n.c_str());
    } else {
        PrintTagLine("SCRIPT LOAD", CONSOLE_RED, "%s has been loaded successfully", n.c_str());
    }
}

void ConsoleUnloadScript(const char* name) {
    if (!name || !*name) return;
    CScriptResource* r = FindScriptResource(name);
    if (!r) return;
    DeleteScriptResource(r);
    // Prints the caller's name because the record has been freed.
    std::string n = SanitizeText(name);
    PrintTagLine("SCRIPT UNLOAD", CONSOLE_RED, "%s has been unloaded successfully", n.c_str());
}

bool IsScriptResourceBusy(const CScriptResource* r) {
    if (!r) return false;
    if (r->loading) return true;
    for (const CScript* s : r->scripts)
        if (s && s->OpenFrames() > 0) return true;
    return false;
}

// True means the record is gone and the pointer must not be used again. False for a folder in use
// means it stays valid until a later RunPendingScriptUnloads.
bool UnloadScriptResourceWhenIdle(CScriptResource* r) {
    if (!r) return false;
    if (IsScriptResourceBusy(r)) {
        r->unloadPending = true;
        return false;
    }
    DeleteScriptResource(r);
    return true;
}

// Deleting during the walk is fine because the array is fixed and a deletion just nulls its slot.
// A folder still busy keeps its mark for the next run.
void RunPendingScriptUnloads() {
    for (CScriptResource* r : g_resources)
        if (r && r->unloadPending && !IsScriptResourceBusy(r)) DeleteScriptResource(r);
}

// Unloads busy folders too, without waiting. Each slot is cleared before its scripts are deleted,
// for the same reason as in DeleteScriptResource.
void UnloadAllScriptResources() {
    for (CScriptResource*& r : g_resources) {
        if (!r) continue;
        CScriptResource* doomed = r;
        r = nullptr;
        --g_resourceCount;
        doomed->id = MAX_SCRIPT_RESOURCES - 1;  // already unlinked
        for (CScript* s : doomed->scripts) DeleteScript(s);
        FreeClientFiles(doomed);
        delete doomed;
    }
    g_resourceCount = 0;
}
