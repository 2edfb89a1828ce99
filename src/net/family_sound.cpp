/*
 * Builds sound messages and sends them to one player. Each send function wraps its write twin in a
 * lambda and passes it to SendTo, which resolves the player before anything is written. The open,
 * close, play, stop and pause messages pass through SendCommand first, which asks the predicate in
 * g_soundExists whether the ID may be used, so that predicate has to be installed before they can
 * work.
 */
#include "net/family_sound.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

namespace {

// Thread: set at start-up, read by the game loop.
bool (*g_soundExists)(uint16_t) = nullptr;

void Begin(ESoundMessage subId, CBitWriter& w) {
    const SSendEntry& row = SendRow(ESend::SoundMessage);
    // Family and stamp setting come from the shared row; only the sub-ID differs between these
    // messages.
    WriteMessageHeader(row.family, subId, w, row.stamped);
}

const CPlayerPool* Receiver(uint8_t playerId) {
    // A uint8_t can hold IDs past the player limit, so the range is tested before the lookup.
    return playerId < MAX_PLAYERS ? LookupPlayer(playerId) : nullptr;
}

template <typename WriteWhole>
void SendTo(uint8_t playerId, WriteWhole&& write) {
    if (const CPlayerPool* player = Receiver(playerId)) SendWritten(ESend::SoundMessage, ToPlayer(*player), write);
}

void SendCommand(uint8_t playerId, ESoundMessage subId, uint32_t soundId) {
    // The range test must precede the narrowing cast: 65541 cut to 16 bits is 5 and would pass as
    // another sound's ID.
    if (soundId >= MAX_SOUNDS || !g_soundExists || !g_soundExists(static_cast<uint16_t>(soundId))) return;
    SendTo(playerId, [&](CBitWriter& w) { WriteSoundCommand(w, subId, static_cast<uint16_t>(soundId)); });
}

}  // namespace

void SetSoundRecordCheck(bool (*exists)(uint16_t soundId)) {
    // Installing null switches the five sound commands off again.
    g_soundExists = exists;
}

void WriteFrontEndSound(CBitWriter& w, int32_t sound) {
    Begin(SOUND_FRONT_END, w);
    // A negative number wraps in the cast: -1 goes out as 65535.
    w.WriteCompactId(static_cast<uint16_t>(sound));
}

void WriteFrontEndTrack(CBitWriter& w, int32_t track) {
    Begin(SOUND_FRONT_END_TRACK, w);
    w.WriteCompactId(static_cast<uint16_t>(track));
}

void WriteSuspectLastSeen(CBitWriter& w, const CVector3& position) {
    Begin(SOUND_SUSPECT_LAST_SEEN, w);
    w.WriteVector(position.x, position.y, position.z);
}

void WriteSoundCommand(CBitWriter& w, ESoundMessage subId, uint16_t soundId) {
    Begin(subId, w);
    w.WriteCompactId(soundId);
}

void SendFrontEndSound(uint8_t playerId, int32_t sound) {
    SendTo(playerId, [&](CBitWriter& w) { WriteFrontEndSound(w, sound); });
}
void SendFrontEndTrack(uint8_t playerId, int32_t track) {
    SendTo(playerId, [&](CBitWriter& w) { WriteFrontEndTrack(w, track); });
}
void SendSuspectLastSeen(uint8_t playerId, const CVector3& position) {
    SendTo(playerId, [&](CBitWriter& w) { WriteSuspectLastSeen(w, position); });
}
void SendSoundOpen(uint8_t playerId, uint32_t soundId) {
    SendCommand(playerId, SOUND_OPEN, soundId);
}
void SendSoundClose(uint8_t playerId, uint32_t soundId) {
    SendCommand(playerId, SOUND_CLOSE, soundId);
}
void SendSoundPlay(uint8_t playerId, uint32_t soundId) {
    SendCommand(playerId, SOUND_PLAY, soundId);
}
void SendSoundStop(uint8_t playerId, uint32_t soundId) {
    SendCommand(playerId, SOUND_STOP, soundId);
}
void SendSoundPause(uint8_t playerId, uint32_t soundId) {
    SendCommand(playerId, SOUND_PAUSE, soundId);
}
