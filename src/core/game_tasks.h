#pragma once
// The game loop's task queue: the only way another thread (the network library's, a socket's,
// the announcer's, the updater's, a module's) changes the world, runs script code or sends
// through the builders. A task runs on the game loop at the start of the next tick, with the
// world lock held, after every task posted before it from the same thread.

#include <cstddef>
#include <functional>

// Thread: any.  Lock: the task-queue lock only (a leaf, server/locks.h), so it may be called
// with or without the world lock held.
void PostToGameLoop(std::function<void()> task);

// Runs every task posted before the call, in posting order; a task posted while they run waits
// for the next call. Gives the number run.
// Thread: game loop (the start of each tick).  Lock: world lock held by the caller.
size_t RunGameLoopTasks();

// Drops the tasks still waiting (shutdown, after the game loop stopped). Thread: any.
void DiscardGameLoopTasks();
