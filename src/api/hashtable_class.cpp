#include "api/hashtable_class.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "script/hash_table.h"
#include "script/owned_entities.h"
#include "script/script.h"

namespace {

// What an instance holds; freed by its release hook.
struct CHashTableHandle {
    std::string name;
    uint32_t id = 0;
};

SQUserPointer HashTableTag() {
    return ScriptClassTag(g_hashTableClassDecl);
}

ScriptEntityRef TableRef(uint32_t id) {
    return ScriptEntityRef{SCRIPT_ENTITY_HASHTABLE, id, -1};
}

SQInteger ReleaseHashTableInstance(SQUserPointer p, SQInteger) {
    delete static_cast<CHashTableHandle*>(p);
    return 1;
}

// Pushes a new instance naming the table; null when the class cannot be instantiated.
void PushHashTableInstance(HSQUIRRELVM vm, const CHashTable& table) {
    auto* handle = new CHashTableHandle{table.Name(), table.Id()};
    if (!NewNativeInstance(vm, "HashTable", handle, ReleaseHashTableInstance)) {
        delete handle;
        sq_pushnull(vm);
    }
}

// The handle of `self`. False with the error raised (error holds the native's result) for an
// instance of another class; true with a null handle for an instance made without the
// constructor.
bool FetchHandle(HSQUIRRELVM vm, CHashTableHandle*& handle, SQInteger& error) {
    bool found = false;
    handle = static_cast<CHashTableHandle*>(GetTaggedInstance(vm, 1, HashTableTag(), &found));
    if (!found) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return false;
    }
    return true;
}

// The registered table the instance names, or null.
CHashTable* SelfTable(CHashTableHandle* handle) {
    return handle ? LookupHashTable(handle->name) : nullptr;
}

// The registered table `self` names. False when there is none, with result holding the
// native's result: the raised error for an instance of another class, false otherwise.
bool FetchTable(HSQUIRRELVM vm, CHashTable*& table, SQInteger& result) {
    CHashTableHandle* handle = nullptr;
    if (!FetchHandle(vm, handle, result)) return false;
    table = SelfTable(handle);
    if (table) return true;
    result = ReturnBool(vm, false);
    return false;
}

// The value as scripts see it: null when empty, an integer when it is one (within the 64-bit
// range), the text otherwise.
void PushValue(HSQUIRRELVM vm, const std::string& value) {
    if (value.empty()) {
        sq_pushnull(vm);
        return;
    }
    int64_t number = 0;
    if (ParseHashTableInteger(value, number)) {
        sq_pushinteger(vm, static_cast<SQInteger>(number));
        return;
    }
    sq_pushstring(vm, value.c_str(), static_cast<SQInteger>(value.size()));
}

SQInteger HashTableTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "HashTable", -1);
    return 1;
}

SQInteger HashTableConstructor(HSQUIRRELVM vm) {
    CHashTableHandle* previous = nullptr;
    SQInteger error = 0;
    if (!FetchHandle(vm, previous, error)) return error;
    if (ScriptArgCount(vm) != 1) return RaiseScriptError(vm, "HashTable() failed");
    std::string name;
    if (!ReadStringArg(vm, 2, name)) return RaiseScriptError(vm, "HashTable() failed");
    if (LookupHashTable(name)) return RaiseScriptError(vm, "HashTable() - Table exists");
    CHashTable* table = CreateHashTable(name);
    CScript* script = FindScriptByVM(vm);
    // Top-level code runs before its script joins the list: the table stays registered
    // (FindHashTable reaches it) but belongs to no script.
    if (!script || !script->Owned()) return RaiseScriptError(vm, "HashTable() failed");
    script->Owned()->Add(OWNED_HASHTABLE, TableRef(table->Id()));
    auto* handle = new CHashTableHandle{table->Name(), table->Id()};
    if (SQ_FAILED(sq_setinstanceup(vm, 1, handle))) {
        delete handle;
        return RaiseScriptError(vm, "HashTable() failed");
    }
    delete previous;  // a constructor called again on a made instance
    sq_setreleasehook(vm, 1, ReleaseHashTableInstance);
    return 0;
}

SQInteger HashTableLoadSave(HSQUIRRELVM vm, bool save) {
    CHashTable* table = nullptr;
    SQInteger result = 0;
    if (!FetchTable(vm, table, result)) return result;
    std::string file;
    ReadStringArg(vm, 2, file);
    // A name too long for a file name is refused, not cut into another file's name.
    if (!table->SetFileName(file)) return ReturnBool(vm, false);
    return ReturnBool(vm, save ? table->Save() : table->Load());
}

SQInteger HashTableLoad(HSQUIRRELVM vm) {
    return HashTableLoadSave(vm, false);
}

SQInteger HashTableSave(HSQUIRRELVM vm) {
    return HashTableLoadSave(vm, true);
}

SQInteger HashTableAdd(HSQUIRRELVM vm) {
    CHashTable* table = nullptr;
    SQInteger result = 0;
    if (!FetchTable(vm, table, result)) return result;
    std::string key;
    ReadStringArg(vm, 2, key);
    std::string value;
    char text[512];
    switch (sq_gettype(vm, 3)) {
        case OT_STRING:
            ReadStringArg(vm, 3, value);
            break;
        case OT_INTEGER:
            std::snprintf(text, sizeof(text), "%" PRId64, static_cast<int64_t>(ReadIntArg(vm, 3)));
            value = text;
            break;
        case OT_FLOAT:
            std::snprintf(text, sizeof(text), "%f", ReadFloatArg(vm, 3));
            value = text;
            break;
        default:
            return RaiseScriptError(vm, "Error in 'HashTable::Add()' - Invalid argument type");
    }
    return ReturnBool(vm, table->Add(key, value));
}

SQInteger HashTableGet(HSQUIRRELVM vm) {
    CHashTable* table = nullptr;
    SQInteger result = 0;
    if (!FetchTable(vm, table, result)) return result;
    switch (sq_gettype(vm, 2)) {
        case OT_STRING: {
            std::string key;
            ReadStringArg(vm, 2, key);
            PushValue(vm, table->GetValue(key));
            return 1;
        }
        case OT_INTEGER:
            PushValue(vm, table->GetValueAt(ReadIntArg(vm, 2)));
            return 1;
        default:
            return ReturnBool(vm, false);
    }
}

SQInteger HashTableStep(HSQUIRRELVM vm, bool increment) {
    CHashTable* table = nullptr;
    SQInteger result = 0;
    if (!FetchTable(vm, table, result)) return result;
    const SQInteger args = ScriptArgCount(vm);
    if (args < 1) return ReturnBool(vm, false);
    std::string key;
    if (!ReadStringArg(vm, 2, key)) return ReturnBool(vm, false);
    // The amount counts only when it is the one argument after the key.
    const int64_t amount = args == 2 ? ReadIntArg(vm, 3) : 1;
    return ReturnBool(vm, increment ? table->Increment(key, amount) : table->Decrement(key, amount));
}

SQInteger HashTableInc(HSQUIRRELVM vm) {
    return HashTableStep(vm, true);
}

SQInteger HashTableDec(HSQUIRRELVM vm) {
    return HashTableStep(vm, false);
}

SQInteger HashTableDel(HSQUIRRELVM vm) {
    CHashTable* table = nullptr;
    SQInteger result = 0;
    if (!FetchTable(vm, table, result)) return result;
    std::string key;
    ReadStringArg(vm, 2, key);
    return ReturnBool(vm, table->Remove(key));
}

SQInteger HashTableClose(HSQUIRRELVM vm) {
    CHashTableHandle* handle = nullptr;
    SQInteger error = 0;
    if (!FetchHandle(vm, handle, error)) return error;
    CScript* script = FindScriptByVM(vm);
    if (!script || !script->Owned()) return ReturnBool(vm, false);
    // Only the table this instance was made for, and only when this script made it.
    if (handle) RemoveIfCreatedBy(script->Owned(), TableRef(handle->id));
    return ReturnBool(vm, true);
}

SQInteger FindHashTableNative(HSQUIRRELVM vm) {
    std::string name;
    ReadStringArg(vm, 2, name);
    CHashTable* table = name.empty() ? nullptr : LookupHashTable(name);
    if (!table) {
        sq_pushnull(vm);
        return 1;
    }
    PushHashTableInstance(vm, *table);
    return 1;
}

const ScriptMethodDecl kHashTableMethods[] = {
    {"_typeof", HashTableTypeOf, 1, nullptr}, {"constructor", HashTableConstructor, -1, "."},
    {"Load", HashTableLoad, 2, "xs"},         {"Save", HashTableSave, 2, "xs"},
    {"Add", HashTableAdd, 3, "xs."},          {"Get", HashTableGet, 2, "x."},
    {"Inc", HashTableInc, 0, nullptr},        {"Dec", HashTableDec, 0, nullptr},
    {"Close", HashTableClose, 1, "x"},        {"Del", HashTableDel, 2, "xs"},
    {nullptr, nullptr, 0, nullptr},
};

const ScriptNativeDecl kHashTableNatives[] = {
    {"FindHashTable", FindHashTableNative, 1, "s"},
};

}  // namespace

const ScriptClassDecl g_hashTableClassDecl = {"HashTable", nullptr, kHashTableMethods};
const ScriptNativeGroup g_hashTableNatives = {kHashTableNatives,
                                              sizeof(kHashTableNatives) / sizeof(kHashTableNatives[0])};
