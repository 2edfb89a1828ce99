/*
 * Wraps a string hash table as a set: the constructor creates it, the destructor destroys it, and
 * null or empty names never reach it.
 */
#include "script/remote_funcs.h"

CRemoteFuncSet::CRemoteFuncSet() : m_names(CStringHashTable::Create()) {}

CRemoteFuncSet::~CRemoteFuncSet() {
    CStringHashTable::Destroy(m_names);
}

bool CRemoteFuncSet::Add(const char* name) {
    if (!name || !*name) return false;
    CStringHashTable::Insert(m_names, name);
    return true;
}

bool CRemoteFuncSet::Remove(const char* name) {
    // Contains supplies the answer; the table's own Remove is not asked.
    if (!Contains(name)) return false;
    CStringHashTable::Remove(m_names, name);
    return true;
}

bool CRemoteFuncSet::Contains(const char* name) const {
    return name && *name && CStringHashTable::Lookup(m_names, name) != 0;
}

void CRemoteFuncSet::Clear() {
    CStringHashTable::Clear(m_names);
}
