// A tiny module for the tests, built in variants by compile definitions:
//   QF_TESTMOD_PREFIX        prefix of its natives (<prefix>hello, <prefix>pulses)
//   QF_TESTMOD_LOAD_RESULT   what SQLoad answers
//   QF_TESTMOD_NO_PULSE      leaves SQPulse out
//   QF_TESTMOD_NO_UNLOAD     leaves SQUnload out
// It reaches Squirrel only through the table it is given.
#include "script/module_abi.h"

#define QF_STR2(x) #x
#define QF_STR(x) QF_STR2(x)

namespace {

const ModuleSquirrelApi* g_api = nullptr;
SQInteger g_pulses = 0;

SQInteger Hello(HSQUIRRELVM vm) {
    g_api->sq_pushinteger(vm, 42);
    return 1;
}

SQInteger Pulses(HSQUIRRELVM vm) {
    g_api->sq_pushinteger(vm, g_pulses);
    return 1;
}

void Register(HSQUIRRELVM vm, const char* name, SQFUNCTION fn) {
    g_api->sq_pushroottable(vm);
    g_api->sq_pushstring(vm, name, -1);
    g_api->sq_newclosure(vm, fn, 0);
    g_api->sq_newslot(vm, -3, SQFalse);
    g_api->sq_pop(vm, 1);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int SQLoad(HSQUIRRELVM vm, const ModuleSquirrelApi* api) {
    g_api = api;
    Register(vm, QF_STR(QF_TESTMOD_PREFIX) "hello", Hello);
    Register(vm, QF_STR(QF_TESTMOD_PREFIX) "pulses", Pulses);
    return QF_TESTMOD_LOAD_RESULT;
}

__attribute__((visibility("default"))) void SQCallback(int, const ModuleClassTags*) {}

#ifndef QF_TESTMOD_NO_PULSE
__attribute__((visibility("default"))) void SQPulse(void) {
    ++g_pulses;
}
#endif

#ifndef QF_TESTMOD_NO_UNLOAD
__attribute__((visibility("default"))) int SQUnload(void) {
    return 0;
}
#endif
}
