#pragma once
// Intrusive reference count of the entity objects and of the XML nodes handed to scripts.
// Thread: game loop only. The count is deliberately plain (no atomics): every holder lives on
// the game-loop thread (tables, call frames, XML instances).

#include <cstdint>

class IRefCounter {
public:
    IRefCounter() = default;
    IRefCounter(const IRefCounter&) = delete;
    IRefCounter& operator=(const IRefCounter&) = delete;
    virtual ~IRefCounter() = default;

    void AddRef() { ++m_refs; }
    // Drops one reference; the last one destroys the object. Gives true when it was destroyed.
    bool Release() {
        if (m_refs-- == 1) {
            delete this;
            return true;
        }
        return false;
    }
    int32_t RefCount() const { return m_refs; }

private:
    int32_t m_refs = 1;
};
