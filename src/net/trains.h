#pragma once
// The trains: the 13 carriages made and announced, destroyed and removed at the clients, and
// the switch of the setting that does either.
//
// Thread: game loop (the main thread during start-up).  Lock: world lock held by the caller.

// The carriages in creation order, each announced to all players (SendTrainCreate) as soon as
// its fields are set: carriages 0..4 of track 0, then 0..7 of track 1. With carriages already
// there, new ones fill the free slots until all 13 are used; a carriage that cannot be made
// is skipped.
void CreateTrains();
// Every carriage goes: its riders and a player mid-entry let go of it, then SendTrainRemove
// to all; a zero-length sleep after each slot.
void DestroyAllTrains();
// On: when the trains are off, CreateTrains, then on. Off: when on, DestroyAllTrains, then off.
// The present state does nothing.
void SetTrainsEnabled(bool on);
