#pragma once
// The table of client entities (checkpoints, spheres and blips a script makes for one player):
// one entity table per player ID. Kept apart from world/entity_table.h because a row is only
// handed out to an owner whose player slot is taken, which the player table answers.
//
// Thread rule: as for world/entity_table.h.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/player_slots.h"

// Client entities: one row of N slots per player ID, each with its own count and hint, and a
// total over all rows. IDs are per owner, so two players' entities may share one.
// T must offer GetId(), GetOwner() and a constructor (id, owner, args...).
template <typename T, size_t N, EntityKind K>
class CPerPlayerTable {
public:
    using Row = CEntityTable<T, N, K>;
    static constexpr size_t CAPACITY = N;

    size_t Count() const { return m_total; }
    size_t RowCount(uint8_t owner) const { return owner < MAX_PLAYERS ? m_rows[owner].Count() : 0; }

    // Null for an owner ID of 128 or more, an owner slot without a player, or a full row.
    template <typename... Args>
    T* Allocate(uint8_t owner, Args&&... args) {
        if (owner >= MAX_PLAYERS || !PlayerSlotInUse(owner)) return nullptr;
        T* entity = m_rows[owner].Allocate(owner, std::forward<Args>(args)...);
        if (entity) ++m_total;
        return entity;
    }

    bool Delete(T* entity) {
        if (!entity) return false;
        const size_t owner = entity->GetOwner();
        if (owner >= MAX_PLAYERS) return false;
        if (!m_rows[owner].Delete(entity)) return false;
        --m_total;
        return true;
    }

    // Null when the owner ID has bit 7 set or the ID is beyond the row.
    T* Lookup(uint8_t owner, size_t id) const { return (owner & 0x80) ? nullptr : m_rows[owner].Lookup(id); }

    size_t FindFreeSlot(uint8_t owner) const { return (owner & 0x80) ? N : m_rows[owner].FindFreeSlot(); }

    void ReleasePlayer(uint8_t owner) {
        if (owner >= MAX_PLAYERS) return;
        m_total -= m_rows[owner].Count();
        m_rows[owner].ReleaseAll();
    }

    void ReleaseAll() {
        for (size_t owner = 0; owner < MAX_PLAYERS; ++owner) m_rows[owner].ReleaseAll();
        m_total = 0;
    }

    template <typename F>
    void ForEachOf(uint8_t owner, F&& f) const {
        if (owner < MAX_PLAYERS) m_rows[owner].ForEach(std::forward<F>(f));
    }

    CEntityHandle HandleOf(const T* entity) const {
        if (!entity || entity->GetOwner() >= MAX_PLAYERS) return CEntityHandle{K, INVALID_PLAYER_ID, 0, 0};
        const uint8_t owner = static_cast<uint8_t>(entity->GetOwner());
        return m_rows[owner].HandleOf(entity, owner);
    }
    T* Resolve(const CEntityHandle& handle) const {
        return handle.owner < MAX_PLAYERS ? m_rows[handle.owner].Resolve(handle) : nullptr;
    }
    T* ResolveExact(const CEntityHandle& handle) const {
        return handle.owner < MAX_PLAYERS ? m_rows[handle.owner].ResolveExact(handle) : nullptr;
    }

private:
    Row m_rows[MAX_PLAYERS];
    size_t m_total = 0;
};
