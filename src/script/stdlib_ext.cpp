#include "script/stdlib_ext.h"

#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "script/binding.h"

namespace {

// The clock's zero: when the server process started.
const uint64_t g_startUs = qf::GetTimeUs();

// Longest line readline returns; the rest of a longer line is left for the next call.
constexpr int kMaxLine = 2047;

SQInteger MathSqrtf(HSQUIRRELVM v) {
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);  // an integer argument is converted
    sq_pushfloat(v, (SQFloat)sqrt((double)f));
    return 1;
}

SQInteger SystemClock(HSQUIRRELVM v) {
    // The C library's clock() is processor time on Linux; scripts expect elapsed time.
    sq_pushfloat(v, (SQFloat)((double)(qf::GetTimeUs() - g_startUs) / 1e6));
    return 1;
}

SQInteger StreamReadLine(HSQUIRRELVM v) {
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, (SQUserPointer)SQSTD_STREAM_TYPE_TAG)) || !p)
        return sq_throwerror(v, "invalid type tag");
    SQStream* stream = static_cast<SQStream*>(p);
    if (!stream->IsValid()) return sq_throwerror(v, "the stream is invalid");
    char line[kMaxLine + 1];
    int length = 0;
    while (length < kMaxLine) {
        unsigned char c = 0;
        if (stream->Read(&c, 1) != 1) break;
        if (c == '\n') break;
        if (c == '\r') {
            // The byte after a carriage return goes too: the LF of a CR LF pair.
            unsigned char next = 0;
            stream->Read(&next, 1);
            break;
        }
        line[length++] = (char)c;
    }
    if (length == 0) {
        sq_pushnull(v);
    } else {
        sq_pushstring(v, line, length);
    }
    return 1;
}

void NewFunction(HSQUIRRELVM v, const char* name, SQFUNCTION f, SQInteger nparams, const char* mask) {
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
}

// Adds readline to a stream class of the registry. The file and blob classes copied their base's
// methods when they were made, so each gets its own.
void AddReadLine(HSQUIRRELVM v, const char* registryKey) {
    CStackGuard guard(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, registryKey, -1);
    if (SQ_FAILED(sq_rawget(v, -2)) || sq_gettype(v, -1) != OT_CLASS) return;
    NewFunction(v, "readline", StreamReadLine, 1, "x");
}

}  // namespace

void RegisterScriptStandardLibraries(HSQUIRRELVM v) {
    if (!v) return;
    CStackGuard guard(v);
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sqstd_register_mathlib(v);
    NewFunction(v, "sqrtf", MathSqrtf, 2, ".n");
    sqstd_register_bloblib(v);
    sqstd_register_stringlib(v);

    // The system library goes into a scratch table; only time and date are kept, and clock is
    // this server's own.
    sq_newtable(v);
    sqstd_register_systemlib(v);
    static const char* const kKept[] = {"time", "date"};
    for (const char* name : kKept) {
        sq_pushstring(v, name, -1);
        sq_pushstring(v, name, -1);
        if (SQ_SUCCEEDED(sq_rawget(v, -3))) {
            sq_newslot(v, -4, SQFalse);  // into the root table under the scratch table
        } else {
            sq_pop(v, 1);
        }
    }
    sq_pop(v, 1);
    NewFunction(v, "clock", SystemClock, 1, nullptr);

    AddReadLine(v, "std_file");
    AddReadLine(v, "std_blob");
}
