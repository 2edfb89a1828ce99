/*
 * Runs a stored function on a pthread that Join waits for.
 */
#include "platform/thread.h"

namespace qf {

void* CThread::Trampoline(void* self) {
    static_cast<CThread*>(self)->m_body();
    return nullptr;
}

bool CThread::Start(std::function<void()> body, size_t stackBytes) {
    if (m_started) return false;
    // Kept in the object because the new thread reads it through this; the object must therefore
    // outlive the thread.
    m_body = std::move(body);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    m_started = pthread_create(&m_handle, &attr, &CThread::Trampoline, this) == 0;
    pthread_attr_destroy(&attr);
    return m_started;
}

void CThread::Join() {
    if (!m_started) return;
    // A thread cannot wait for itself, so a Join from its own body detaches it instead.
    if (!pthread_equal(m_handle, pthread_self())) pthread_join(m_handle, nullptr);
    else pthread_detach(m_handle);
    m_started = false;
}

bool CThread::IsCurrent() const { return m_started && pthread_equal(m_handle, pthread_self()); }

}  // namespace qf
