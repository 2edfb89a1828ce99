#pragma once
// The world lock. The game loop holds it for the whole of each tick's work (never across its
// sleep); the sync thread holds it for each player's walk of a streaming pass; the main thread
// holds it during start-up and while it delivers "onServerStart". Entity tables, the player list
// and the settings are changed only by the game loop (or by the main thread before the threads
// start) and read by the sync thread under this lock. Other threads (the network library's,
// sockets', the updater's) never touch the world directly: they read published snapshots or post
// work to the game loop (PostToGameLoop, core/game_tasks.h). The order against the other locks
// is in server/locks.h.
// Recursive, because shutdown and nested script calls may take it again on the same thread.

#include <cstdint>
#include <mutex>

// A recursive mutex that counts how often it has been taken. A holder who notes the count
// before he lets go and finds it exactly one higher once he has taken the lock again knows that
// no other thread held it meanwhile, so nothing in the world changed: the streaming passes keep
// their copy of the entities' positions from one player's walk to the next on that ground.
class CWorldLock {
public:
    void lock() {
        m_mutex.lock();
        ++m_takings;
    }
    bool try_lock() {
        if (!m_mutex.try_lock()) return false;
        ++m_takings;
        return true;
    }
    void unlock() { m_mutex.unlock(); }

    // Thread: the holder.
    uint64_t Takings() const { return m_takings; }

private:
    std::recursive_mutex m_mutex;
    uint64_t m_takings = 0;  // changed and read only with the lock held
};

extern CWorldLock g_worldLock;
