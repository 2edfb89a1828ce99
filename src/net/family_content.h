#pragma once
// The content list of family 137: every client file the scripts' folders announce, so that a
// client can fetch what it lacks. Sounds whose file exists, then sprites whose file exists,
// then every client script, each with its kind code, its ID, its names and its checksum.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

#include "net/send_triples.h"

class CBitWriter;

// Codes of the entries, the same the client names when it asks for a file.
enum EContentKind : uint8_t { CONTENT_CLIENT_SCRIPT = 0, CONTENT_SOUND = 1, CONTENT_SPRITE = 2 };

// The whole message on one of the rows ContentListToPlayer or ContentListToAll.
void WriteContentList(CBitWriter& w, ESend row);

// Nothing when the ID is 128 or more or names no player.
void SendContentListToPlayer(uint8_t playerId);
void SendContentListToAll();
