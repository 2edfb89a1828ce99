#pragma once
// Family 137 from the clients: the content list request and the request for client files
// (client scripts, sounds, sprites) named by their IDs in the content list.
//
// Nothing a client sends becomes a path: an entry is an ID, which the client-file code looks up
// among the files the content list announces; it builds the path from its own records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/codec.h"

class CPlayerPool;

enum EClientFileKind : uint8_t {
    CLIENT_FILE_SCRIPT = 0,
    CLIENT_FILE_SOUND = 1,
    CLIENT_FILE_SPRITE = 2,
};

constexpr uint16_t MAX_CLIENT_SCRIPT_FILES = 250;
constexpr uint16_t MAX_SOUND_FILES = 1000;
constexpr uint16_t MAX_SPRITE_FILES = 1000;

struct SClientFileRequestEntry {
    uint8_t kind = 0;
    uint16_t id = 0;
};

struct SContentRequest {
    uint16_t set = 0;  // the client's identifier of the file set, handed back with the files
    // The kinds 0-2 with an ID in bounds, each once, in the order asked; other kinds, IDs out
    // of bounds and repeats are skipped.
    std::vector<SClientFileRequestEntry> entries;
};

// The count is bounded by what the message can still hold before anything is reserved.
void ReadContentRequest(CBitReader& r, SContentRequest& out);

// The name a file travels under: "0-%i-%s", "1-%i-%s" or "2-%i-%s" with the kind, ID and the
// file's name.
std::string ClientFileTransferName(uint8_t kind, uint16_t id, const char* fileName);

// What the requests do; by default the content list (SendContentListToPlayer) and the
// requested files through the file transfer. Tests put their own in.
//   list:     sends the content list to the player (137/0).
//   transfer: looks each entry up among the announced files and sends those that exist as the
//             set `set` to the player (137/1), under ClientFileTransferName.
// Thread: game loop.  Lock: world lock held.
struct SContentHooks {
    void (*list)(CPlayerPool& player) = nullptr;
    void (*transfer)(CPlayerPool& player, uint16_t set, const std::vector<SClientFileRequestEntry>& entries) = nullptr;
};
void SetContentHooks(const SContentHooks& hooks);
// Back to the default.
void ResetContentHooks();

// Registers the family-137 rows with the dispatcher. Call once before the network starts.
void RegisterContentMessageHandlers();
