#pragma once
// The interface between the server and a module: a compiled library that a script loads with
// LoadModule to add natives of its own to its VM. Module authors build against this header
// and the Squirrel 3.1 header with 64-bit integers (SQInteger is 64 bits on 64-bit Linux).
//
// A module exports, as plain C functions:
//   int  SQLoad(HSQUIRRELVM vm, const ModuleSquirrelApi* api);   0 means success
//   void SQCallback(int zero, const ModuleClassTags* tags);      right after SQLoad
//   void SQPulse(void);                                          every game-loop tick
//   int  SQUnload(void);                                         optional; 0 lets the library go
// SQUnload runs after the script's VM was closed: it must not use the VM it was given.
// The module calls the server's Squirrel through the table, never a Squirrel of its own.

#include <squirrel.h>

// The table's slots in order; each is the server's function of that name.
#define QF_MODULE_API_FUNCTIONS(X) \
    X(sq_open)                     \
    X(sq_newthread)                \
    X(sq_seterrorhandler)          \
    X(sq_close)                    \
    X(sq_setforeignptr)            \
    X(sq_getforeignptr)            \
    X(sq_setprintfunc)             \
    X(sq_getprintfunc)             \
    X(sq_suspendvm)                \
    X(sq_wakeupvm)                 \
    X(sq_getvmstate)               \
    X(sq_compile)                  \
    X(sq_compilebuffer)            \
    X(sq_enabledebuginfo)          \
    X(sq_notifyallexceptions)      \
    X(sq_setcompilererrorhandler)  \
    X(sq_push)                     \
    X(sq_pop)                      \
    X(sq_poptop)                   \
    X(sq_remove)                   \
    X(sq_gettop)                   \
    X(sq_settop)                   \
    X(sq_reservestack)             \
    X(sq_cmp)                      \
    X(sq_move)                     \
    X(sq_newuserdata)              \
    X(sq_newtable)                 \
    X(sq_newarray)                 \
    X(sq_newclosure)               \
    X(sq_setparamscheck)           \
    X(sq_bindenv)                  \
    X(sq_pushstring)               \
    X(sq_pushfloat)                \
    X(sq_pushinteger)              \
    X(sq_pushbool)                 \
    X(sq_pushuserpointer)          \
    X(sq_pushnull)                 \
    X(sq_gettype)                  \
    X(sq_getsize)                  \
    X(sq_getbase)                  \
    X(sq_instanceof)               \
    X(sq_tostring)                 \
    X(sq_tobool)                   \
    X(sq_getstring)                \
    X(sq_getinteger)               \
    X(sq_getfloat)                 \
    X(sq_getbool)                  \
    X(sq_getthread)                \
    X(sq_getuserpointer)           \
    X(sq_getuserdata)              \
    X(sq_settypetag)               \
    X(sq_gettypetag)               \
    X(sq_setreleasehook)           \
    X(sq_getscratchpad)            \
    X(sq_getclosureinfo)           \
    X(sq_setnativeclosurename)     \
    X(sq_setinstanceup)            \
    X(sq_getinstanceup)            \
    X(sq_setclassudsize)           \
    X(sq_newclass)                 \
    X(sq_createinstance)           \
    X(sq_setattributes)            \
    X(sq_getattributes)            \
    X(sq_getclass)                 \
    X(sq_weakref)                  \
    X(sq_getdefaultdelegate)       \
    X(sq_pushroottable)            \
    X(sq_pushregistrytable)        \
    X(sq_pushconsttable)           \
    X(sq_setroottable)             \
    X(sq_setconsttable)            \
    X(sq_newslot)                  \
    X(sq_deleteslot)               \
    X(sq_set)                      \
    X(sq_get)                      \
    X(sq_rawget)                   \
    X(sq_rawset)                   \
    X(sq_rawdeleteslot)            \
    X(sq_arrayappend)              \
    X(sq_arraypop)                 \
    X(sq_arrayresize)              \
    X(sq_arrayreverse)             \
    X(sq_arrayremove)              \
    X(sq_arrayinsert)              \
    X(sq_setdelegate)              \
    X(sq_getdelegate)              \
    X(sq_clone)                    \
    X(sq_setfreevariable)          \
    X(sq_next)                     \
    X(sq_getweakrefval)            \
    X(sq_clear)                    \
    X(sq_call)                     \
    X(sq_resume)                   \
    X(sq_getlocal)                 \
    X(sq_getfreevariable)          \
    X(sq_throwerror)               \
    X(sq_reseterror)               \
    X(sq_getlasterror)             \
    X(sq_getstackobj)              \
    X(sq_pushobject)               \
    X(sq_addref)                   \
    X(sq_release)                  \
    X(sq_resetobject)              \
    X(sq_objtostring)              \
    X(sq_objtobool)                \
    X(sq_objtointeger)             \
    X(sq_objtofloat)               \
    X(sq_getobjtypetag)            \
    X(sq_collectgarbage)           \
    X(sq_writeclosure)             \
    X(sq_readclosure)              \
    X(sq_malloc)                   \
    X(sq_realloc)                  \
    X(sq_free)                     \
    X(sq_stackinfos)               \
    X(sq_setdebughook)

struct ModuleSquirrelApi {
#define QF_MODULE_API_SLOT(name) decltype(&::name) name;
    QF_MODULE_API_FUNCTIONS(QF_MODULE_API_SLOT)
#undef QF_MODULE_API_SLOT
};

static_assert(sizeof(ModuleSquirrelApi) == 116 * sizeof(void*), "the module table has 116 slots");

// The type tags of the server's script classes, for recognising its instances (for example
// with api->sq_getinstanceup). A class the server does not offer has a null tag.
struct ModuleClassTags {
    SQUserPointer player;
    SQUserPointer vehicle;
    SQUserPointer object;
    SQUserPointer pickup;
    SQUserPointer checkpoint;
    SQUserPointer sphere;
    SQUserPointer blip;
    SQUserPointer spawnClass;
    SQUserPointer sound;
    SQUserPointer vector;
};

extern "C" {
using ModuleLoadFn = int (*)(HSQUIRRELVM vm, const ModuleSquirrelApi* api);
using ModuleCallbackFn = void (*)(int zero, const ModuleClassTags* tags);
using ModulePulseFn = void (*)();
using ModuleUnloadFn = int (*)();
}
