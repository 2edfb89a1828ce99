#pragma once
// One setter per world setting, shared by its console command and its native: each stores the
// value and, when `send` is set, tells every player. The console passes `send` only for live
// lines where the command tells the clients; the natives always send. Values the stored field
// cannot hold are refused (false, nothing stored or sent) rather than wrapped.
//
// Thread: game loop (the main thread while the configuration file runs).  Lock: world lock held.

#include <cstdint>

// Below 0: refused; above 3: 3. Applies the bridge rule of the islands and stores.
bool SetIslandsSetting(int64_t count, bool send);
void SetGravitySetting(float gravity, bool send);
// Above 2.0: 2.0; 0 and negatives are stored as given.
void SetGamespeedValue(float speed, bool send);
void SetTimeLockSetting(bool locked, bool send);
// Hour and minute 0..255 (outside: refused). Stores both copies of the clock; sends the time.
bool SetClockSetting(int64_t hour, int64_t minute, bool send);
void SetFriendlyFireSetting(bool on, bool send);
