#pragma once
// The one pattern of every entity table: a fixed array of slots, a live count and a
// lowest-free hint. An entity's ID is its slot; a new entity takes the lowest free slot.
//
// Thread rule: the tables are written only by the game loop (and by the main thread during
// start-up, before the game-loop and sync threads run). The game loop writes while it holds
// g_worldLock (world/world_lock.h) for the tick; the sync thread reads only under the same
// lock. The network library's threads never touch the tables.
//
// Scripts and event records never keep a raw pointer to an entity: they keep a CEntityHandle
// and resolve it on each use, so an entity removed meanwhile is seen as gone and no freed
// memory is ever read.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "world/entity_kinds.h"
#include "world/ref_counter.h"

struct CEntityHandle {
    EntityKind kind = EntityKind::Player;
    uint8_t owner = INVALID_PLAYER_ID;  // client entities: the owner's player ID
    uint16_t id = 0;
    uint32_t generation = 0;  // 0: refers to nothing

    bool IsNull() const { return generation == 0; }
};

// Reference-counted entities are released (they may outlive their slot while a call frame
// holds them); plain records are freed at once.
template <typename T>
inline void DisposeEntity(T* entity) {
    if constexpr (std::is_base_of_v<IRefCounter, T>)
        entity->Release();
    else
        delete entity;
}

// T must offer GetId() and a constructor whose first argument is the slot index.
template <typename T, size_t N, EntityKind K>
class CEntityTable {
public:
    static constexpr size_t CAPACITY = N;
    static constexpr EntityKind KIND = K;

    CEntityTable() = default;
    CEntityTable(const CEntityTable&) = delete;
    CEntityTable& operator=(const CEntityTable&) = delete;
    // Tables are emptied explicitly at shutdown (ReleaseAll); destroying a file-scope table at
    // exit must not run entity destructors that reach other, already destroyed, tables.
    ~CEntityTable() = default;

    size_t Count() const { return m_count; }
    size_t Hint() const { return m_hint; }

    // Null for a free slot and for any ID at or beyond the capacity (checked before reading).
    T* Lookup(size_t id) const { return id < N ? m_slots[id] : nullptr; }

    // First free slot at or above the hint; N when the table is full.
    size_t FindFreeSlot() const {
        for (size_t i = m_hint; i < N; ++i)
            if (!m_slots[i]) return i;
        return N;
    }

    // Creates an entity in the lowest free slot: new T(id, args...). Null when the table is full
    // or memory is exhausted; the table is then unchanged.
    template <typename... Args>
    T* Allocate(Args&&... args) {
        const size_t id = FindFreeSlot();
        if (id >= N) return nullptr;
        T* entity = new (std::nothrow) T(id, std::forward<Args>(args)...);
        if (!entity) return nullptr;
        Attach(id, entity);
        return entity;
    }

    // Puts an entity into a chosen slot (players: the slot is the network's ID). False when the
    // ID is out of range or the slot is taken.
    bool Place(size_t id, T* entity) {
        if (id >= N || !entity || m_slots[id]) return false;
        Attach(id, entity);
        return true;
    }

    // Empties a slot without releasing its entity; gives what it held.
    T* Detach(size_t id) {
        T* entity = Lookup(id);
        if (!entity) return nullptr;
        m_slots[id] = nullptr;
        --m_count;
        if (id < m_hint) m_hint = id;
        return entity;
    }

    // Removes the entity from its slot and releases it. False for null, or for an entity that is
    // not the one in its slot (already removed).
    bool Delete(T* entity) {
        if (!entity) return false;
        const size_t id = entity->GetId();
        if (Lookup(id) != entity) return false;
        Detach(id);
        DisposeEntity(entity);
        return true;
    }

    void ReleaseAll() {
        size_t seen = 0;
        for (size_t i = 0; i < N && seen < m_count; ++i) {
            if (T* entity = m_slots[i]) {
                ++seen;
                m_slots[i] = nullptr;
                DisposeEntity(entity);
            }
        }
        m_count = 0;
        m_hint = 0;
    }

    // Visits live entities in ascending ID order, stopping once Count() have been seen.
    // f may return void, or bool (false ends the walk).
    template <typename F>
    void ForEach(F&& f) const {
        size_t seen = 0;
        const size_t live = m_count;
        for (size_t i = 0; i < N && seen < live; ++i) {
            T* entity = m_slots[i];
            if (!entity) continue;
            ++seen;
            if constexpr (std::is_same_v<decltype(f(entity)), bool>) {
                if (!f(entity)) return;
            } else {
                f(entity);
            }
        }
    }

    // Generation of the entity now in the slot (0 for a slot never used).
    uint32_t Generation(size_t id) const { return id < N ? m_generations[id] : 0; }

    CEntityHandle HandleOf(const T* entity, uint8_t owner = INVALID_PLAYER_ID) const {
        CEntityHandle handle;
        handle.kind = K;
        handle.owner = owner;
        if (entity && Lookup(entity->GetId()) == entity) {
            handle.id = static_cast<uint16_t>(entity->GetId());
            handle.generation = m_generations[handle.id];
        }
        return handle;
    }

    // The entity now in the handle's slot, whichever it is: an ID that a new entity reuses
    // reaches the new entity, as scripts expect of their instances. Null for an empty slot.
    T* Resolve(const CEntityHandle& handle) const {
        if (handle.IsNull() || handle.kind != K) return nullptr;
        return Lookup(handle.id);
    }

    // Only the very entity the handle was made for; null once it was removed, even if its ID has
    // been given to another entity since.
    T* ResolveExact(const CEntityHandle& handle) const {
        T* entity = Resolve(handle);
        return entity && m_generations[handle.id] == handle.generation ? entity : nullptr;
    }

private:
    void Attach(size_t id, T* entity) {
        m_slots[id] = entity;
        ++m_count;
        if (++m_generations[id] == 0) m_generations[id] = 1;
        if (id == m_hint) {
            size_t next = id + 1;
            while (next < N && m_slots[next]) ++next;
            m_hint = next;
        }
    }

    T* m_slots[N] = {};
    uint32_t m_generations[N] = {};
    size_t m_count = 0;
    size_t m_hint = 0;
};
