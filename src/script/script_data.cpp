#include "script/script_data.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/containers.h"

namespace {

// The slots and, beside them, an index from name to the slots holding that name (kept in
// ascending order, so the first is the one a lookup in slot order finds). The index's keys
// view the datum's own name, which never changes while the datum lives.
struct CScriptDataStore {
    CScriptDatum* slots[MAX_SCRIPT_DATA] = {};
    size_t count = 0;
    size_t hint = 0;
    std::unordered_map<std::string_view, std::vector<uint32_t>> byName;
};

CScriptDataStore& Store() {
    // Never destroyed: the shutdown routine frees the data from an exit handler.
    static CScriptDataStore* store = new CScriptDataStore();
    return *store;
}

void IndexAdd(CScriptDataStore& store, CScriptDatum* datum) {
    auto& ids = store.byName[std::string_view(datum->name)];
    ids.insert(std::upper_bound(ids.begin(), ids.end(), datum->id), datum->id);
}

void IndexRemove(CScriptDataStore& store, CScriptDatum* datum) {
    auto it = store.byName.find(std::string_view(datum->name));
    if (it == store.byName.end()) return;
    auto& ids = it->second;
    ids.erase(std::remove(ids.begin(), ids.end(), datum->id), ids.end());
    if (ids.empty()) {
        store.byName.erase(it);
    } else if (std::string_view(it->first).data() == datum->name) {
        // The key viewed this datum's name: re-key it on a datum that stays.
        std::vector<uint32_t> rest;
        rest.swap(ids);
        store.byName.erase(it);
        store.byName.emplace(std::string_view(store.slots[rest.front()]->name), std::move(rest));
    }
}

}  // namespace

CScriptDatum* CreateScriptDatum(const char* name, const char* value) {
    CScriptDataStore& store = Store();
    if (store.hint >= MAX_SCRIPT_DATA) return nullptr;
    CScriptDatum* datum = new (std::nothrow) CScriptDatum();
    if (!datum) return nullptr;
    datum->id = static_cast<uint32_t>(store.hint);
    CopyStringBounded(datum->name, name, sizeof(datum->name));
    CopyStringBounded(datum->value, value, sizeof(datum->value));
    store.slots[datum->id] = datum;
    ++store.count;
    size_t next = store.hint + 1;
    while (next < MAX_SCRIPT_DATA && store.slots[next]) ++next;
    store.hint = next;
    IndexAdd(store, datum);
    return datum;
}

CScriptDatum* FindScriptDatum(std::string_view name) {
    CScriptDataStore& store = Store();
    auto it = store.byName.find(name);
    if (it == store.byName.end() || it->second.empty()) return nullptr;
    return store.slots[it->second.front()];
}

CScriptDatum* LookupScriptDatum(size_t id) {
    return id < MAX_SCRIPT_DATA ? Store().slots[id] : nullptr;
}

void SetScriptDatumValue(CScriptDatum* datum, const char* value) {
    if (datum) CopyStringBounded(datum->value, value, sizeof(datum->value));
}

bool DeleteScriptDatum(CScriptDatum* datum) {
    CScriptDataStore& store = Store();
    if (!datum || datum->id >= MAX_SCRIPT_DATA || store.slots[datum->id] != datum) return false;
    IndexRemove(store, datum);
    store.slots[datum->id] = nullptr;
    --store.count;
    if (datum->id < store.hint) store.hint = datum->id;
    delete datum;
    return true;
}

size_t ScriptDataCount() {
    return Store().count;
}

size_t ScriptDataHint() {
    return Store().hint;
}

void ReleaseAllScriptData() {
    CScriptDataStore& store = Store();
    store.byName.clear();
    for (CScriptDatum*& slot : store.slots) {
        delete slot;
        slot = nullptr;
    }
    store.count = 0;
    store.hint = 0;
}
