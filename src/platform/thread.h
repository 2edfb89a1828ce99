#pragma once
#include <pthread.h>

#include <functional>

namespace qf {

// A joinable thread with a 2 MB stack. Destroying a running CThread joins it.
class CThread {
public:
    CThread() = default;
    ~CThread() { Join(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool Start(std::function<void()> body, size_t stackBytes = 2u * 1024u * 1024u);
    void Join();
    bool Running() const { return m_started; }
    // True when called on this thread.
    bool IsCurrent() const;

private:
    static void* Trampoline(void* self);
    pthread_t m_handle{};
    bool m_started = false;
    std::function<void()> m_body;
};

}  // namespace qf
