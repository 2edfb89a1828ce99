/*
 * Gives scripts a Socket class whose instances hold a packed handle instead of a pointer to the
 * socket. Most methods go through SelfSocket, which decodes the handle and resolves it to a live
 * socket or raises a script error; `_get` and `_cmp` stop at the decoded handle. NewSocket creates
 * the socket, sets its data function and files it with the calling or loading script before it
 * pushes the instance. Delete works through that same script record rather than on the socket
 * directly.
 */
#include "api/socket_class.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/native_args.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "script/sockets.h"

namespace {

constexpr const char* NOT_A_SOCKET = "'self' is not an instance of Socket";

// Slot and generation packed into the instance's user pointer; bit 0 keeps it non-null.
SQUserPointer EncodeSocket(const CEntityHandle& handle) {
    // Slot 3 with generation 2 gives 0x200000007: the generation in the upper half, 3 shifted to
    // 6, plus the marker bit. Without the marker, slot 0 of generation 0 would encode as a null
    // pointer.
    const uintptr_t value =
        (static_cast<uintptr_t>(handle.generation) << 32) | (static_cast<uintptr_t>(handle.id) << 1) | 1u;
    return reinterpret_cast<SQUserPointer>(value);
}

CEntityHandle DecodeSocket(SQUserPointer up) {
    CEntityHandle handle;
    const uintptr_t value = reinterpret_cast<uintptr_t>(up);
    // A pointer without the marker bit did not come from EncodeSocket; the handle goes back as
    // constructed, and callers test it with IsNull.
    if (!(value & 1u)) return handle;
    handle.kind = EntityKind::Socket;
    // The shift leaves generation bits above the slot, so the mask is needed: 0x200000007 shifted
    // right by one is 0x100000003, and its low 16 bits are 3.
    handle.id = static_cast<uint16_t>((value >> 1) & 0xFFFF);
    handle.generation = static_cast<uint32_t>(value >> 32);
    return handle;
}

// With a narrower pointer the generation would have no room, and shifting by 32 would be
// undefined.
static_assert(sizeof(uintptr_t) >= 8, "socket handles are packed into a 64-bit user pointer");

// The instance's handle without resolving it (`_get`, `_cmp`); false for another value.
bool SelfHandle(HSQUIRRELVM vm, SQInteger index, CEntityHandle& handle) {
    // The flag decides, not the pointer: an instance found with a null pointer still gives true,
    // with a null handle for the caller to deal with.
    bool found = false;
    SQUserPointer up = GetTaggedInstance(vm, index, SocketTypeTag(), &found);
    if (!found) return false;
    handle = DecodeSocket(up);
    return true;
}

// Sets error only when it returns null. The caller must then return that value at once, since it
// is what tells the VM that an error was raised.
CScriptSocket* SelfSocket(HSQUIRRELVM vm, SQInteger& error) {
    CEntityHandle handle;
    if (!SelfHandle(vm, 1, handle)) {
        error = RaiseScriptError(vm, "invalid instance type");
        return nullptr;
    }
    CScriptSocket* socket = handle.IsNull() ? nullptr : ResolveScriptSocket(handle);
    if (!socket) error = RaiseScriptError(vm, NOT_A_SOCKET);
    return socket;
}

// The name at index 2: a string as it is, a function's name, anything else empty (with the
// error recorded).
const SQChar* FunctionNameArg(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    if (sq_gettype(vm, 2) == OT_STRING) {
        sq_getstring(vm, 2, &name);
    } else if (GetFunctionNameArg(vm, &name) < 0) {
        // Drops whatever the failed call may have left in name, so the result falls back to the
        // empty string.
        name = nullptr;
    }
    return name ? name : "";
}

SQInteger SocketTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "Socket", -1);
    return 1;
}

// Answers from the handle alone, so ID can still be read after the socket has been deleted. Any
// other key raises an error.
SQInteger SocketGet(HSQUIRRELVM vm) {
    CEntityHandle handle;
    if (!SelfHandle(vm, 1, handle)) return RaiseScriptError(vm, "invalid instance type");
    const SQChar* key = nullptr;
    sq_getstring(vm, 2, &key);
    if (key && std::strcmp(key, "ID") == 0 && !handle.IsNull()) {
        sq_pushinteger(vm, handle.id);
        return 1;
    }
    char text[160];
    // The key is cut to 100 characters; with the 28 fixed ones and the terminator the message
    // needs at most 129 of the 160 bytes.
    std::snprintf(text, sizeof(text), "'%.100s' is not a member of Socket", key ? key : "");
    return RaiseScriptError(vm, text);
}

// Orders by slot number only. The generation takes no part, so instances made for an earlier and a
// later socket of one slot compare as equal.
SQInteger SocketCmp(HSQUIRRELVM vm) {
    CEntityHandle a, b;
    if (!SelfHandle(vm, 1, a)) return RaiseScriptError(vm, "invalid instance type");
    if (!SelfHandle(vm, 2, b)) return RaiseScriptError(vm, "invalid instance type");
    sq_pushinteger(vm, a.id == b.id ? 0 : (a.id > b.id ? 1 : -1));
    return 1;
}

SQInteger SocketStart(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    // False when listening failed (the port is taken); a socket already started or connecting
    // is left as it is and answers true.
    const bool busy = socket->m_started || socket->Connecting();
    // busy is read before this call, so it tells the state the script found and not one that Start
    // has just brought about.
    const bool listening =
        socket->Start(static_cast<uint16_t>(ReadIntArg(vm, 2)), static_cast<uint16_t>(ReadIntArg(vm, 3)));
    return ReturnBool(vm, busy || listening);
}

SQInteger SocketConnect(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    const SQChar* host = nullptr;
    sq_getstring(vm, 2, &host);
    // The true that follows says only that the socket was live and the request was handed over; it
    // does not report whether a connection was made.
    socket->Connect(host ? host : "", static_cast<uint16_t>(ReadIntArg(vm, 3)));
    return ReturnBool(vm, true);
}

SQInteger SocketSend(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    const SQChar* text = nullptr;
    sq_getstring(vm, 2, &text);
    socket->Send(text ? text : "", SOCKET_ALL_CLIENTS);
    return ReturnBool(vm, true);
}

SQInteger SocketSendClient(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    const SQChar* text = nullptr;
    sq_getstring(vm, 2, &text);
    socket->Send(text ? text : "", static_cast<uint8_t>(ReadIntArg(vm, 3)));
    return ReturnBool(vm, true);
}

SQInteger SocketClose(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    socket->CloseClient(static_cast<uint8_t>(ReadIntArg(vm, 2)));
    return ReturnBool(vm, true);
}

SQInteger SocketStop(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    socket->Stop();
    return ReturnBool(vm, true);
}

SQInteger SocketSetNewConnFunc(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    // A function is handed on by its name, not as a closure. A value that is neither a string nor
    // a function sets an empty name, and the script still gets true.
    socket->SetNewConnFunc(FunctionNameArg(vm));
    return ReturnBool(vm, true);
}

SQInteger SocketSetLostConnFunc(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    socket->SetLostConnFunc(FunctionNameArg(vm));
    return ReturnBool(vm, true);
}

SQInteger SocketDelete(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptSocket* socket = SelfSocket(vm, error);
    if (!socket) return error;
    // A VM that is still running a file's top-level code has no script yet, so Delete answers
    // false there and the socket stays.
    CScript* script = FindScriptByVM(vm);
    if (!script || !script->Owned()) return ReturnBool(vm, false);
    // Only the script whose record lists the socket deletes it; any other still answers true.
    script->Owned()->Remove(OWNED_SOCKET, ScriptEntityRef{SCRIPT_ENTITY_SOCKET, socket->m_id, -1});
    return ReturnBool(vm, true);
}

// NewSocket(data function or name)
SQInteger NativeNewSocket(HSQUIRRELVM vm) {
    // The table declares no required arguments, so a call without any is caught here and yields
    // null instead of an error.
    if (ScriptArgCount(vm) < 1) {
        sq_pushnull(vm);
        return 1;
    }
    const SQChar* name = FunctionNameArg(vm);
    CScriptSocket* socket = CreateScriptSocket();
    if (!socket) {
        sq_pushnull(vm);
        return 1;
    }
    socket->SetDataFunc(name);
    if (CScript* script = FindScriptByVM(vm)) {
        FileScriptSocket(socket, script);
        // The owner is set only once the filing is seen to have worked, so m_owner never names a
        // script here whose record refused the socket.
        if (socket->m_filedIn == script) socket->m_owner = script;
    } else if (CScript* loading = static_cast<CScript*>(sq_getforeignptr(vm))) {
        // Top-level code of a file being loaded: the socket reports nothing, but it is filed
        // with that script and goes when its VM closes.
        if (loading->VM() == vm) FileScriptSocket(socket, loading);
    }
    // On failure this has already pushed null, so there is one value to return either way.
    PushSocketInstance(vm, socket->m_id);
    return 1;
}

// Counts and masks include the instance at index 1, so Start with two numbers is 3 and "xii". The
// table is passed without a length; the row of nulls ends it.
const ScriptMethodDecl kSocketMethods[] = {
    {"_typeof", SocketTypeOf, 1, nullptr},
    {"_get", SocketGet, 2, "xs"},
    {"_cmp", SocketCmp, 2, "xx"},
    {"Start", SocketStart, 3, "xii"},
    {"Connect", SocketConnect, 3, "xsi"},
    {"Send", SocketSend, 2, "xs"},
    {"SendClient", SocketSendClient, 3, "xsi"},
    {"Close", SocketClose, 2, "xi"},
    {"Stop", SocketStop, 1, "x"},
    {"SetNewConnFunc", SocketSetNewConnFunc, 2, "x."},
    {"SetLostConnFunc", SocketSetLostConnFunc, 2, "x."},
    {"Delete", SocketDelete, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const ScriptNativeDecl kSocketNatives[] = {
    {"NewSocket", NativeNewSocket, 0, ""},
};

}  // namespace

const ScriptClassDecl g_socketClassDecl = {"Socket", nullptr, kSocketMethods};
const ScriptNativeGroup g_socketNatives = {kSocketNatives, sizeof(kSocketNatives) / sizeof(kSocketNatives[0])};

// Takes whichever generation the slot has now, so the new instance stays tied to the present
// socket and not to a later one in the same slot.
bool PushSocketInstance(HSQUIRRELVM vm, size_t socketId) {
    const CScriptSocket* socket = GetScriptSocket(socketId);
    if (!socket || !NewNativeInstance(vm, "Socket", EncodeSocket(ScriptSocketTable.HandleOf(socket)), nullptr)) {
        sq_pushnull(vm);
        return false;
    }
    return true;
}

// The pointer is only decoded, never dereferenced, so one left over from a deleted socket can be
// passed; its generation no longer resolves and null is pushed.
bool PushSocketInstanceLike(HSQUIRRELVM vm, SQUserPointer instancePointer) {
    const CEntityHandle handle = DecodeSocket(instancePointer);
    if (handle.IsNull() || !ResolveScriptSocket(handle) ||
        !NewNativeInstance(vm, "Socket", EncodeSocket(handle), nullptr)) {
        sq_pushnull(vm);
        return false;
    }
    return true;
}

int GetSocketArg(HSQUIRRELVM vm, SQInteger index, size_t* socketId) {
    CEntityHandle handle;
    if (!SelfHandle(vm, index, handle)) return -1;
    const CScriptSocket* socket = handle.IsNull() ? nullptr : ResolveScriptSocket(handle);
    if (!socket) return 0;
    // Written only when the result is 1, and the caller may pass null if it just wants the check.
    if (socketId) *socketId = socket->m_id;
    return 1;
}
