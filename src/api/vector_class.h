#pragma once
// The Vector script class: three floats x, y, z. Unlike the entity classes an instance owns its
// data: a new float[3] per instance, freed by the instance's release hook. Natives that take a
// Vector copy its floats and keep nothing of it.
//
// Thread: the thread running the calling script.

#include <squirrel.h>

#include "script/binding.h"

extern const ScriptClassDecl g_vectorClassDecl;

inline SQUserPointer VectorTypeTag() {
    return ScriptClassTag(g_vectorClassDecl);
}

// A Vector argument: 1 with its floats in out, 0 for a Vector instance without its data, -1 for
// any other value (the caller raises "invalid instance type" or its own text).
int ReadVectorArg(HSQUIRRELVM vm, SQInteger index, float out[3]);

// Pushes a new Vector instance holding a copy of the three floats; null when the class is not
// declared in this VM. Always pushes exactly one value.
void PushVectorInstance(HSQUIRRELVM vm, float x, float y, float z);
