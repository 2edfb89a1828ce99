/*
 * Each setter stores its value first and sends second, so the new state is in place before a
 * message goes out; the two that can refuse do so before either step.
 */
#include "net/world_settings.h"

#include "core/settings.h"
#include "net/family_game.h"
#include "net/family_world.h"
#include "net/world_steps.h"
#include "world/world_clock.h"

bool SetIslandsSetting(int64_t count, bool send) {
    if (count < 0) return false;
    ApplyIslandsOpen(static_cast<uint8_t>(count > 3 ? 3 : count));
    // Sends the stored value, not the argument: a count of 7 is stored and sent as 3.
    if (send) SendIslands(g_settings.islands);
    return true;
}

void SetGravitySetting(float gravity, bool send) {
    g_settings.gravity = gravity;
    if (send) SendGravity();
}

void SetGamespeedValue(float speed, bool send) {
    SetGamespeedSetting(speed);
    if (send) SendGameSpeed();
}

void SetTimeLockSetting(bool locked, bool send) {
    SetClockTimeLock(locked);
    if (send) SendTimeLock();
}

bool SetClockSetting(int64_t hour, int64_t minute, bool send) {
    // Tested before the casts, because 256 would wrap to hour 0.
    if (hour < 0 || hour > 255 || minute < 0 || minute > 255) return false;
    SetClockTime(static_cast<uint8_t>(hour), static_cast<uint8_t>(minute));
    if (send) SendGameTime();
    return true;
}

void SetFriendlyFireSetting(bool on, bool send) {
    g_settings.friendlyfire = on;
    if (send) SendFriendlyFire(on);
}
