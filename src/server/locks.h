#pragma once
// Every lock of the server, in the order they are taken. A thread that holds one may take only
// locks further down this list, never one above it; a leaf lock is held for a few statements
// and nothing else is taken while it is held. Work that another thread wants done on the world
// goes through the game loop's task queue (core/game_tasks.h) instead of taking these locks.
//
//  1. Start-up lock (g_startupMutex, server/startup.cpp, recursive). Held by the main thread
//     from the moment the signal thread exists until the game-loop and sync threads are
//     started; the shutdown routine takes it before it joins them, so it sees the thread
//     objects only once they are settled.
//  2. World lock (g_worldLock, world/world_lock.h, recursive). The entity tables, the player
//     list, the settings and every send through the player table. Held by the game loop for
//     each tick (the posted tasks included), by the sync thread for each player's walk of a pass, by
//     the main thread during start-up and "onServerStart", and by the shutdown routine.
//  3. Script lock (g_scriptLock, script/script.h, recursive). Whole event deliveries, the
//     module pulse, the purge of a leaving player's client entities. The network pump takes it
//     before the peer guard, because handlers raise events while the pump holds the guard.
//  4. Peer guard (g_peerGuard, net/peer_handle.cpp, shared). The peer handle: sends, closes and
//     the pump hold it shared (reentrant per thread), start and stop exclusively.
//
// Leaf locks:
//  - Query cache (g_cacheMutex, net/query.cpp): the published query snapshot, swapped by the
//    game loop and read by the network library's receive thread.
//  - Query budget (g_budgetMutex, net/query.cpp): the receive thread's reply budget.
//  - Log file (g_fileMutex, core/log.cpp): one writer per log line.
//  - Console (g_consoleMutex, platform/console.cpp): one writer per console line.
//  - Game-loop task queue (g_taskLock, core/game_tasks.cpp): the posted tasks.
//  - Console line slot (g_slotMutex, server/game_loop.cpp): the one pending console line
//    between the main thread and the game loop.
//  - Service settings (g_serviceMutex, net/service_settings.cpp): the copy of the settings
//    that the announcer and updater threads read.
//  - Service wake (CServiceThread::m_mutex, net/service_thread.cpp): a service thread's wait.
//  - Socket connect attempts (g_attemptMutex, script/sockets.cpp): the attempt records and the
//    connect worker's queue, between the game loop and that worker. Held while a TCP object's
//    list of blocking connects is taken to abort them (the library's own mutex, which takes
//    nothing else).
//
// Service control (CServiceThread::m_control, net/service_thread.cpp) is taken below the world
// lock by whoever starts or stops the announcer or the updater, and stays held while that
// thread is joined; a service thread takes only leaf locks, so the join always ends.

#include <mutex>
#include <shared_mutex>

#include "script/script.h"
#include "world/world_lock.h"
