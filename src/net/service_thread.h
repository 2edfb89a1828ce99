#pragma once
// One background service (the announcer, the updater): at most one joinable thread, a
// condition variable to wake it and a stop flag that its network waits watch.
//
// Thread: Start, Stop and Close from the game loop, the main thread or the thread that runs
// ShutdownServer (serialised by a control mutex); the wait functions from the service thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/thread.h"

class CServiceThread {
public:
    ~CServiceThread() { Close(); }

    // Starts body on a thread of that name (at most 15 characters) unless one runs; a thread
    // whose body has returned is joined first. False when one already ran on, or after Close.
    bool Start(const char* name, std::function<void()> body);
    // Asks the thread to stop, wakes it and joins it.
    void Stop();
    // Stop, and refuse every later Start (shutdown).
    void Close();
    // True while a started body has not returned.
    bool Running() const { return m_active.load(); }
    // Ends the wait in progress (or the next one) at once.
    void Wake();

    // Thread: the service thread. Waits up to ms, or until woken or stopped; true once a stop
    // is requested.
    bool WaitFor(uint64_t ms);
    bool StopRequested() const { return m_stop.load(); }
    // For the network waits: set while a stop is requested.
    const std::atomic<bool>* CancelFlag() const { return &m_stop; }

private:
    std::mutex m_control;  // Start / Stop / Close
    std::mutex m_mutex;    // m_woken with the condition variable
    std::condition_variable m_changed;
    bool m_woken = false;
    bool m_closed = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_active{false};
    qf::CThread m_thread;
};
