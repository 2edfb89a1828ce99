#pragma once
// The world steps: the game clock, the weather cycle and the lifting bridge advance once per
// game-loop tick, each raising its script event and telling the clients through the world
// messages (net/family_world.h). Their state is world/world_clock.h.
//
// The steps take the millisecond clock as an argument (the game loop passes qf::GetTimeMs()).
// With every stamp at 0 the first tick steps the clock, applies the due weather and starts the
// bridge.
//
// Thread: game loop (the main thread during start-up).  Lock: world lock held by the caller.

#include <cstdint>

void ProcessTime(uint64_t nowMs);
void ProcessWeather(uint64_t nowMs);
void ProcessBridge(uint64_t nowMs);

// Requests a weather: at once while the weather is locked (no event), else the cycle moves to
// the next position holding it and the next tick applies it with its event.
void SelectWeather(uint8_t weather);
// Moves the bridge to its next phase: lowered -> raising -> raised -> lowered.
void UpdateSSVBridge(uint64_t nowMs);
// Stores the islands setting; 0 and 1 hold the bridge lowered and locked, 2 and 3 lower it and
// restart the cycle, above 3 only free the lock. A bridge that was not lowered is told lowered.
void ApplyIslandsOpen(uint8_t count);
