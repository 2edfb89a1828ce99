#pragma once
// NewTimer and the Timer script class. An instance names its timer by slot and generation, so
// a method on an instance whose timer ended, was deleted or whose slot a new timer took fails
// with "'self' is not an instance of Timer" and never reaches another script's timer.
//
// Thread: the thread running the calling script.

#include <squirrel.h>

#include "api/native_registry.h"
#include "script/binding.h"

extern const ScriptClassDecl g_timerClassDecl;
extern const ScriptNativeGroup g_timerNatives;

inline SQUserPointer TimerTypeTag() {
    return ScriptClassTag(g_timerClassDecl);
}

// Pushes a new Timer instance for the timer in that slot now (null when there is none).
bool PushTimerInstance(HSQUIRRELVM vm, size_t timerId);
// Pushes a new Timer instance naming the same timer as another instance whose user pointer is
// given (a call result recognised as a Timer): null unless that very timer still exists.
bool PushTimerInstanceLike(HSQUIRRELVM vm, SQUserPointer instancePointer);
