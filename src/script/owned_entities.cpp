/*
 * Keeps one list of references for each kind and turns changes to it into calls of that kind's
 * hooks. Add lists and then announces; Remove, Clear and the per-player sweep unlist and then
 * destroy, so a destroy callback no longer finds the entity in the record. The hook table is
 * shared by all records, and a hook that is null at the time of the change is skipped.
 */
#include "script/owned_entities.h"

#include <algorithm>

namespace {
OwnedKindHooks g_hooks[OWNED_KIND_COUNT];

bool ValidKind(OwnedKind kind) {
    return kind >= 0 && kind < OWNED_KIND_COUNT;
}
}  // namespace

void SetOwnedKindHooks(OwnedKind kind, const OwnedKindHooks& hooks) {
    if (ValidKind(kind)) g_hooks[kind] = hooks;
}

CScriptOwnedEntities::~CScriptOwnedEntities() {
    for (int k = 0; k < OWNED_KIND_COUNT; ++k) Clear((OwnedKind)k);
}

bool CScriptOwnedEntities::Add(OwnedKind kind, const ScriptEntityRef& ref) {
    if (!ValidKind(kind) || Contains(kind, ref)) return false;
    m_lists[kind].push_back(ref);
    if (g_hooks[kind].announce) g_hooks[kind].announce(ref);
    return true;
}

bool CScriptOwnedEntities::Remove(OwnedKind kind, const ScriptEntityRef& ref) {
    // Forget also rejects a bad kind, so the index into g_hooks is in range from here on.
    if (!Forget(kind, ref)) return false;
    if (g_hooks[kind].destroy) g_hooks[kind].destroy(ref);
    return true;
}

bool CScriptOwnedEntities::Forget(OwnedKind kind, const ScriptEntityRef& ref) {
    if (!ValidKind(kind)) return false;
    auto& list = m_lists[kind];
    auto it = std::find(list.begin(), list.end(), ref);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool CScriptOwnedEntities::Contains(OwnedKind kind, const ScriptEntityRef& ref) const {
    if (!ValidKind(kind)) return false;
    const auto& list = m_lists[kind];
    return std::find(list.begin(), list.end(), ref) != list.end();
}

size_t CScriptOwnedEntities::Count(OwnedKind kind) const {
    return ValidKind(kind) ? m_lists[kind].size() : 0;
}

void CScriptOwnedEntities::Clear(OwnedKind kind) {
    // Taken out first, so a destroy callback that reaches back into this record sees it empty.
    std::vector<ScriptEntityRef> list;
    list.swap(m_lists[kind]);
    for (const ScriptEntityRef& ref : list)
        if (g_hooks[kind].destroy) g_hooks[kind].destroy(ref);
}

void CScriptOwnedEntities::RemovePlayerClientEntities(int32_t playerId) {
    // A negative id must not sweep up entries whose owner field is negative.
    if (playerId < 0) return;
    // The lists of the per-player kinds, in row order.
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        const CEntityKindInfo& row = g_entityKinds[i];
        if (!row.perPlayer || row.owned == OWNED_NONE) continue;
        const OwnedKind kind = row.owned;
        // For player 3 and owners 3, 5, 3, the first and third move to mine and 5 stays.
        // Destroying waits until the walk ends, since a callback that changed the list could
        // invalidate the iterator.
        std::vector<ScriptEntityRef> mine;
        auto& list = m_lists[kind];
        for (auto it = list.begin(); it != list.end();) {
            if (it->owner == playerId) {
                mine.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        for (const ScriptEntityRef& ref : mine)
            if (g_hooks[kind].destroy) g_hooks[kind].destroy(ref);
    }
}

bool RemoveIfCreatedBy(CScriptOwnedEntities* callerRecord, const ScriptEntityRef& ref) {
    if (!callerRecord) return false;
    // The list follows from the reference's own kind code, so callers do not choose it; OWNED_NONE
    // gives false before Remove is reached.
    const OwnedKind kind = OwnedKindOf(ref.kind);
    return kind != OWNED_NONE && callerRecord->Remove(kind, ref);
}
