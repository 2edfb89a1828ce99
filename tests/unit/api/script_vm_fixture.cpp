/*
 * Runs snippets in a bare Squirrel VM and turns whatever they return or throw into text that a
 * test can compare. Run leaves its outcome in m_result or m_error; RunSnippetCases reads those and
 * then asks for the VM's last error, which it cleared before the snippet. Run and LastError both
 * leave the stack as they found it, so the case loop can demand an empty one. NativesVMTest
 * installs the API and attaches the VM before a test body runs, and detaches it before the VM
 * member is closed.
 */
#include "script_vm_fixture.h"

#include <cstdio>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "script/binding.h"

namespace {

// Reads the value without popping it; a string is copied out, so the text outlives its stack slot.
// %g drops trailing zeros, so the float 5.0 reads "5" just like the integer 5, and a snippet that
// must tell them apart has to return typeof as well.
std::string ValueText(HSQUIRRELVM vm, SQInteger index) {
    char text[64];
    switch (sq_gettype(vm, index)) {
        case OT_NULL:
            return "null";
        case OT_BOOL: {
            SQBool b = SQFalse;
            sq_getbool(vm, index, &b);
            return b ? "true" : "false";
        }
        case OT_INTEGER: {
            SQInteger i = 0;
            sq_getinteger(vm, index, &i);
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(i));
            return text;
        }
        case OT_FLOAT: {
            SQFloat f = 0;
            sq_getfloat(vm, index, &f);
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(f));
            return text;
        }
        case OT_STRING: {
            const SQChar* s = nullptr;
            sq_getstring(vm, index, &s);
            return s ? s : "";
        }
        default:
            return "<other>";
    }
}

// The error's text as a compile or runtime error leaves it.
void CompileError(HSQUIRRELVM, const SQChar*, const SQChar*, SQInteger, SQInteger) {}

}  // namespace

CSnippetVM::CSnippetVM() : m_vm(sq_open(1024)) {
    sq_setcompilererrorhandler(m_vm, CompileError);
    sq_pushroottable(m_vm);
    sq_pop(m_vm, 1);
}

CSnippetVM::~CSnippetVM() {
    sq_close(m_vm);
}

bool CSnippetVM::Run(const std::string& code) {
    m_result.clear();
    m_error.clear();
    const SQInteger top = sq_gettop(m_vm);
    if (SQ_FAILED(sq_compilebuffer(m_vm, code.c_str(), static_cast<SQInteger>(code.size()), "snippet", SQTrue))) {
        m_error = "compile error";
        sq_settop(m_vm, top);
        return false;
    }
    // The root table is the one argument the call counts: it becomes the snippet's "this".
    sq_pushroottable(m_vm);
    // No error handler: a runtime error leaves its value as the last error.
    const bool ok = SQ_SUCCEEDED(sq_call(m_vm, 1, SQTrue, SQFalse));
    if (ok) {
        m_result = ValueText(m_vm, -1);
    } else {
        sq_getlasterror(m_vm);
        m_error = ValueText(m_vm, -1);
    }
    // Drops the closure together with the result or the error, whichever branch ran.
    sq_settop(m_vm, top);
    return ok;
}

std::string CSnippetVM::LastError() {
    sq_getlasterror(m_vm);
    // ValueText would turn null into "null", which a test could not tell from an error with that
    // text.
    std::string text = sq_gettype(m_vm, -1) == OT_NULL ? "" : ValueText(m_vm, -1);
    sq_pop(m_vm, 1);
    return text;
}

void RunSnippetCases(CSnippetVM& vm, const SSnippetCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SSnippetCase& c = cases[i];
        sq_reseterror(vm.vm());
        const bool ok = vm.Run(c.code);
        EXPECT_EQ(ok, c.ok) << c.code << " -> " << (ok ? vm.m_result : vm.m_error);
        EXPECT_EQ(ok ? vm.m_result : vm.m_error, c.text) << c.code;
        if (c.lastError) EXPECT_EQ(vm.LastError(), c.lastError) << c.code;
        EXPECT_EQ(sq_gettop(vm.vm()), 0) << c.code;
    }
}

void NativesVMTest::SetUp() {
    InstallScriptApi();
    AttachVM(m_vm.vm());
    InstallRootDelegate(m_vm.vm());
    RegisterScriptNatives(m_vm.vm());
}

void NativesVMTest::TearDown() {
    DetachVM();
}
