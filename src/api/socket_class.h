#pragma once
// NewSocket and the Socket script class. An instance names its socket by slot and generation,
// so a method (but `_get` and `_cmp`) on an instance whose socket was deleted, or whose slot a
// new socket took, fails with "'self' is not an instance of Socket".
//
// Thread: the thread running the calling script.

#include <squirrel.h>

#include <cstddef>

#include "api/native_registry.h"
#include "script/binding.h"

extern const ScriptClassDecl g_socketClassDecl;
extern const ScriptNativeGroup g_socketNatives;

inline SQUserPointer SocketTypeTag() {
    return ScriptClassTag(g_socketClassDecl);
}

// Pushes a new Socket instance for the socket in that slot now (null when there is none).
bool PushSocketInstance(HSQUIRRELVM vm, size_t socketId);
// Pushes a new Socket instance naming the same socket as another instance whose user pointer
// is given (a call result recognised as a Socket): null unless that very socket still exists.
bool PushSocketInstanceLike(HSQUIRRELVM vm, SQUserPointer instancePointer);
// The socket of an instance argument: 1 found, 0 a Socket without a live socket, -1 another value.
int GetSocketArg(HSQUIRRELVM vm, SQInteger index, size_t* socketId);
