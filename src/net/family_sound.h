#pragma once
// Builders of family 140 (ID_SOUND_MESSAGE): what one player's client plays. Each takes the
// player ID first and sends nothing when it is 128 or more or names no player; all use the row
// SoundMessage of net/send_triples.h. Front-end sound and track numbers travel as the low 16
// bits of a cid, unchecked. The five messages of the scripts' sounds also need a sound ID below
// 1000 that names a sound record.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

#include "world/world_values.h"

class CBitWriter;

enum ESoundMessage : uint8_t {
    SOUND_FRONT_END = 0,
    SOUND_FRONT_END_TRACK = 1,
    SOUND_SUSPECT_LAST_SEEN = 3,
    SOUND_OPEN = 4,
    SOUND_CLOSE = 5,
    SOUND_PLAY = 6,
    SOUND_STOP = 7,
    SOUND_PAUSE = 8,
};

// Whether a sound ID names a sound record; installed by the sound table's owner. Until then no
// sound exists and the five sound messages send nothing.
void SetSoundRecordCheck(bool (*exists)(uint16_t soundId));

void WriteFrontEndSound(CBitWriter& w, int32_t sound);
void WriteFrontEndTrack(CBitWriter& w, int32_t track);
void WriteSuspectLastSeen(CBitWriter& w, const CVector3& position);
// Sub-ID SOUND_OPEN ... SOUND_PAUSE with the sound ID.
void WriteSoundCommand(CBitWriter& w, ESoundMessage subId, uint16_t soundId);

void SendFrontEndSound(uint8_t playerId, int32_t sound);
void SendFrontEndTrack(uint8_t playerId, int32_t track);
void SendSuspectLastSeen(uint8_t playerId, const CVector3& position);
void SendSoundOpen(uint8_t playerId, uint32_t soundId);
void SendSoundClose(uint8_t playerId, uint32_t soundId);
void SendSoundPlay(uint8_t playerId, uint32_t soundId);
void SendSoundStop(uint8_t playerId, uint32_t soundId);
void SendSoundPause(uint8_t playerId, uint32_t soundId);
