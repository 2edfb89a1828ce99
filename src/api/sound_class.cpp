/*
 * Lets scripts open, close, play, stop and pause a sound for one player. An instance carries a
 * reference made of the sound ID and the generation of its slot, so it stops resolving once that
 * slot is reused. All five methods run through SoundMethod, which checks the instance, then the
 * player, and then calls the send function it was given.
 */
#include "api/sound_class.h"

#include <cstdio>

#include "api/native_args.h"
#include "api/player_class.h"
#include "net/family_sound.h"
#include "world/client_files.h"
#include "world/player_pool.h"

namespace {

// The instance's reference: the sound ID in the low bits, the slot's generation above them.
constexpr uint32_t kIdBits = 10;  // MAX_SOUNDS fits
constexpr uint32_t kIdMask = (1u << kIdBits) - 1;
// The generation gets the 21 bits left of 31, so a whole reference stays below 2^31.
constexpr uint32_t kGenerationMask = (1u << (31 - kIdBits)) - 1;
static_assert(MAX_SOUNDS <= (1u << kIdBits), "sound IDs fit their bits");

EntityRef RefOf(const CSound* sound) {
    EntityRef ref;
    const uint32_t generation = SoundTable.Generation(sound->GetId()) & kGenerationMask;
    // Sound 5 with generation 3 becomes 3 * 1024 + 5 = 3077; ResolveSound takes it apart again
    // into 3077 & 1023 = 5 and 3077 >> 10 = 3.
    ref.id = (generation << kIdBits) | static_cast<uint32_t>(sound->GetId());
    return ref;
}

// The very record the instance was made for, or null.
CSound* ResolveSound(const EntityRef& ref) {
    const uint32_t id = ref.id & kIdMask;
    CSound* sound = LookupSound(static_cast<uint16_t>(id));
    // The live generation is masked as in RefOf. Unmasked, a generation of 2097152 or more could
    // never equal the shortened one in the reference.
    if (!sound || (SoundTable.Generation(id) & kGenerationMask) != (ref.id >> kIdBits)) return nullptr;
    return sound;
}

bool SoundExists(const EntityRef& ref) {
    return ResolveSound(ref) != nullptr;
}

// Checks a bare ID, with no generation to compare, so it holds for whichever sound has the slot
// now.
bool SoundIdExists(uint16_t id) {
    return LookupSound(id) != nullptr;
}

SQInteger SoundMethod(HSQUIRRELVM vm, const char* method, void (*send)(uint8_t, uint32_t)) {
    EntityRef ref;
    const int self = FetchEntityArg(vm, 1, g_soundClassInfo, ref);
    if (self < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // The sound has gone: the script gets false with no error, unlike a value of the wrong class,
    // which raises one.
    if (self == 0) return ReturnBool(vm, false);
    bool wrongClass = false;
    CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    // Tested before the null check, or a wrong class could be reported as a missing player.
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player) {
        char text[64];
        std::snprintf(text, sizeof(text), "Sound::%s - Player not found", method);
        RecordScriptError(vm, text);
        return ReturnBool(vm, false);
    }
    // The generation is stripped, so the client gets the plain sound ID.
    send(player->Id(), ref.id & kIdMask);
    return ReturnBool(vm, true);
}

SQInteger SoundOpen(HSQUIRRELVM vm) {
    return SoundMethod(vm, "Open", SendSoundOpen);
}
SQInteger SoundClose(HSQUIRRELVM vm) {
    return SoundMethod(vm, "Close", SendSoundClose);
}
SQInteger SoundPlay(HSQUIRRELVM vm) {
    return SoundMethod(vm, "Play", SendSoundPlay);
}
SQInteger SoundStop(HSQUIRRELVM vm) {
    return SoundMethod(vm, "Stop", SendSoundStop);
}
SQInteger SoundPause(HSQUIRRELVM vm) {
    return SoundMethod(vm, "Pause", SendSoundPause);
}

const ScriptMethodDecl kSoundMethods[] = {
    {"_typeof", EntityTypeOf<g_soundClassInfo>, 1, nullptr},
    {"Open", SoundOpen, 2, "xx"},
    {"Close", SoundClose, 2, "xx"},
    {"Play", SoundPlay, 2, "xx"},
    {"Stop", SoundStop, 2, "xx"},
    {"Pause", SoundPause, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_soundClassDecl = {"Sound", nullptr, kSoundMethods};
const EntityClassInfo g_soundClassInfo = {"Sound", ScriptClassTag(g_soundClassDecl), SoundExists, nullptr, 0};

bool PushSoundInstance(HSQUIRRELVM vm, const CSound* sound) {
    // Null is pushed even on failure, so the caller finds one value on the stack in either case.
    if (!sound) {
        sq_pushnull(vm);
        return false;
    }
    return PushEntityInstance(vm, g_soundClassInfo, RefOf(sound));
}

void InstallSoundClass() {
    SetSoundRecordCheck(SoundIdExists);
}
