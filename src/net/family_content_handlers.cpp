/*
 * Answers the two requests of the content family: one for the list of files and one for the files
 * themselves. The handlers do no work of their own; they call the functions held in g_hooks, which
 * SetContentHooks can replace and ResetContentHooks restores. For a file request,
 * ReadContentRequest first turns the message into a bounded list without repeats, and the default
 * hook then resolves each ID to a stored record and queues its file.
 */
#include "net/family_content_handlers.h"

#include <algorithm>
#include <cstdio>

#include "net/dispatch.h"
#include "net/family_content.h"
#include "net/file_transfer.h"
#include "world/client_files.h"
#include "world/player_pool.h"

namespace {

void SendContentList(CPlayerPool& p) {
    SendContentListToPlayer(static_cast<uint8_t>(p.Id()));
}

// Each entry is looked up among the files the content list announces (every client script,
// sounds and sprites whose file exists); the path is built whole from the stored names.
void SendRequestedFiles(CPlayerPool& p, uint16_t set, const std::vector<SClientFileRequestEntry>& entries) {
    // All files found are gathered in one list, so they go out together under the set number the
    // client chose.
    FileList list;
    std::string path;
    for (const SClientFileRequestEntry& e : entries) {
        const char* file = nullptr;
        switch (e.kind) {
            case CLIENT_FILE_SCRIPT:
                if (const CClientScript* c = LookupClientScript(e.id)) {
                    path = std::string("./Scripts/") + c->m_folder + "/" + c->m_file;
                    file = c->m_file;
                }
                break;
            case CLIENT_FILE_SOUND:
                if (const CSound* s = LookupSound(e.id); s && s->m_exists) {
                    path = std::string(s->m_folder) + "/" + s->m_file;
                    file = s->m_file;
                }
                break;
            case CLIENT_FILE_SPRITE:
                // The existence flag is tested along with the lookup, so a sprite that is
                // registered but has no file on disk is treated like an unknown ID.
                if (const CSprite* s = LookupSprite(e.id); s && s->m_exists) {
                    path = std::string("./Scripts/") + s->m_scriptName + "/Sprites/" + s->m_file;
                    file = s->m_file;
                }
                break;
            default:
                break;
        }
        // Still null when the kind is unknown or the lookup failed. That entry is dropped and the
        // rest go on.
        if (!file) continue;
        list.AddFile(path.c_str(), ClientFileTransferName(e.kind, e.id, file).c_str(), FileListNodeContext{});
    }
    SendFileListToPlayer(list, p, set);
}

SContentHooks g_hooks{SendContentList, SendRequestedFiles};

// The first ID that is out of bounds for a kind: 250 for scripts lets 0 to 249 through. An unknown
// kind gives 0, which no ID can be below.
uint16_t KindLimit(uint8_t kind) {
    switch (kind) {
        case CLIENT_FILE_SCRIPT:
            return MAX_CLIENT_SCRIPT_FILES;
        case CLIENT_FILE_SOUND:
            return MAX_SOUND_FILES;
        case CLIENT_FILE_SPRITE:
            return MAX_SPRITE_FILES;
        default:
            return 0;
    }
}

}  // namespace

void ReadContentRequest(CBitReader& r, SContentRequest& out) {
    out.set = r.ReadCompactId();
    out.entries.clear();
    // An entry takes at least the bits of its kind.
    const size_t count = r.BoundCount(r.ReadCompactId(), 2);
    out.entries.reserve(count);
    // The loop also stops once the reader has run out of data, so a count larger than the real
    // content does no harm.
    for (size_t i = 0; i < count && !r.IsShort(); ++i) {
        SClientFileRequestEntry e;
        e.kind = r.ReadC8();
        switch (e.kind) {
            case CLIENT_FILE_SCRIPT:
            case CLIENT_FILE_SPRITE:
                e.id = r.ReadCompactId();
                break;
            case CLIENT_FILE_SOUND:
                // A sound's ID has its own form: a set bit is followed by 8 bits, a clear one by
                // 16. ID 300 therefore needs the clear bit.
                e.id = r.ReadBit() ? r.ReadUInt8() : r.ReadUInt16();
                break;
            default:
                continue;  // carries nothing
        }
        // A read past the end leaves no usable ID, so the shortage is tested before the value is
        // judged.
        if (r.IsShort() || e.id >= KindLimit(e.kind)) continue;
        const bool repeated =
            std::any_of(out.entries.begin(), out.entries.end(),
                        [&](const SClientFileRequestEntry& seen) { return seen.kind == e.kind && seen.id == e.id; });
        // With repeats left out and the IDs bounded, a request holds at most 250 + 1000 + 1000 =
        // 2250 entries.
        if (!repeated) out.entries.push_back(e);
    }
}

std::string ClientFileTransferName(uint8_t kind, uint16_t id, const char* fileName) {
    // The longest prefix, "255-65535-", takes 10 characters and the terminator, so 16 is enough.
    // Kind 1, ID 12 and "horn.wav" give "1-12-horn.wav".
    char head[16];
    std::snprintf(head, sizeof head, "%u-%u-", static_cast<unsigned>(kind), static_cast<unsigned>(id));
    return std::string(head) + (fileName ? fileName : "");
}

void SetContentHooks(const SContentHooks& hooks) {
    g_hooks = hooks;
}

void ResetContentHooks() {
    g_hooks = SContentHooks{SendContentList, SendRequestedFiles};
}

namespace {

void HandleContentListRequest(CPlayerPool& p, CBitReader&) {
    // An empty hook switches the request off: it is accepted and nothing happens.
    if (g_hooks.list) g_hooks.list(p);
}

void HandleContentRequest(CPlayerPool& p, CBitReader& r) {
    SContentRequest request;
    ReadContentRequest(r, request);
    if (g_hooks.transfer) g_hooks.transfer(p, request.set, request.entries);
}

const CHandlerRow CONTENT_MESSAGE_ROWS[] = {
    HANDLER_ROW(0, ConnState::Accepted, HandleContentListRequest),
    HANDLER_ROW(1, ConnState::Accepted, HandleContentRequest),
};

}  // namespace

void RegisterContentMessageHandlers() {
    RegisterFamilyHandlers(ID_CONTENT_LIST, CONTENT_MESSAGE_ROWS,
                           sizeof CONTENT_MESSAGE_ROWS / sizeof CONTENT_MESSAGE_ROWS[0]);
}
