#pragma once
// The names of a script's functions that clients may call. Each script has one set, empty when
// the script loads and gone when it unloads. The set only gates calls: it holds names, and a
// listed name whose function does not exist makes the call find nothing. Names are compared
// exactly (letter case counts).
//
// Thread: the thread that runs scripts.  Lock: none.

#include "core/containers.h"

class CRemoteFuncSet {
public:
    CRemoteFuncSet();
    ~CRemoteFuncSet();
    CRemoteFuncSet(const CRemoteFuncSet&) = delete;
    CRemoteFuncSet& operator=(const CRemoteFuncSet&) = delete;

    // False for a null or empty name; a name already present stays once.
    bool Add(const char* name);
    // False for a null or empty name and for a name not in the set.
    bool Remove(const char* name);
    bool Contains(const char* name) const;
    void Clear();

private:
    CStringHashTable* m_names;
};
