/*
 * Runs one body at a time on a joinable thread, with m_control serialising starts and stops, and
 * m_mutex guarding the wake flag.
 */
#include "net/service_thread.h"

#include <pthread.h>

#include <chrono>
#include <string>

bool CServiceThread::Start(const char* name, std::function<void()> body) {
    std::lock_guard<std::mutex> control(m_control);
    if (m_closed || m_active.load()) return false;
    m_thread.Join();  // a body that has returned
    m_stop = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = false;
    }
    // Set before the thread starts; set afterwards, it could overwrite the false of a body that
    // had already returned.
    m_active = true;
    std::string threadName = name;
    const bool started = m_thread.Start([this, threadName, body = std::move(body)] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        body();
        m_active = false;
    });
    if (!started) m_active = false;
    return started;
}

void CServiceThread::Stop() {
    std::lock_guard<std::mutex> control(m_control);
    m_stop = true;
    Wake();
    // Joins with m_control held, so a body calling Start now would deadlock.
    m_thread.Join();
    m_active = false;
}

void CServiceThread::Close() {
    {
        std::lock_guard<std::mutex> control(m_control);
        m_closed = true;
    }
    // Stop locks m_control again, so the block above must have released it.
    Stop();
}

void CServiceThread::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}

bool CServiceThread::WaitFor(uint64_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_woken remembers a Wake that came before the wait.
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_woken || m_stop.load(); });
    m_woken = false;
    return m_stop.load();
}
