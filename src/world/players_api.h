#pragma once
// What the game loop asks of the player table.

// Connect, join and verification time-outs. Thread: game loop.
void ProcessPlayerTimeouts();
// Frees every player record at shutdown. Thread: the exiting thread, after the loops stopped.
void FreeAllPlayers();
