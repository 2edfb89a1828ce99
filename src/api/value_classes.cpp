/*
 * Keeps small fixed-layout records behind script instances and lets scripts read and write their
 * fields by name. RegisterValueClasses comes first: it puts the classes into the root table,
 * tagged with the addresses of their ValueClassDecl. A constructor checks its arguments, builds a
 * value with a Make function and passes it to AttachRecord, which ties a heap copy to the
 * instance. Field access goes through FindMember, which turns self and the key into a declaration,
 * a member and a record pointer. Native code takes and returns colours by copy with GetColourArg
 * and PushColour.
 */
#include "api/value_classes.h"

#include <cmath>

// The mask applies only on this path. ValueSet stores what a script assigns, so code that reads a
// Colour cannot count on components between 0 and 255.
Colour MakeColour(int64_t r, int64_t g, int64_t b) {
    return Colour{static_cast<int32_t>(r & 0xFF), static_cast<int32_t>(g & 0xFF), static_cast<int32_t>(b & 0xFF), 255};
}

// The low 16 bits are sign-extended into the 32-bit field, so results run from -32768 to 32767:
// 40000 becomes -25536.
VectorScreen MakeVectorScreen(int64_t x, int64_t y) {
    return VectorScreen{static_cast<int16_t>(static_cast<uint16_t>(x & 0xFFFF)),
                        static_cast<int16_t>(static_cast<uint16_t>(y & 0xFFFF)), 0};
}

Vector2D MakeVector2D(double x, double y) {
    return Vector2D{static_cast<float>(x), static_cast<float>(y)};
}

#include <cstddef>
#include <cstring>
#include <new>

#include "api/native_args.h"

namespace {

constexpr const char* ARGUMENT_ERROR = "Incorrect function argument";
// Raised for two causes: self belongs to none of the three classes, or the key names no member of
// its class.
constexpr const char* MEMBER_ERROR = "getInstanceVarInfo: Could not retrieve UserData";
// Raised when the member exists but the instance has no record, for example when a derived script
// class has a constructor that does not call the base one.
constexpr const char* INSTANCE_ERROR = "Invalid Instance Type";

// PushMember and ValueSet copy exactly 4 bytes at the offset, so an entry must describe a 32-bit
// member, and a wrong isFloat would reinterpret its bits.
struct ValueMember {
    const char* name;
    size_t offset;
    bool isFloat;  // float32 member; otherwise int32
};

struct ValueClassDecl {
    const char* name;
    const ValueMember* members;
    // Must equal the length of members, since FindMember uses it as its loop bound.
    size_t memberCount;
    SQFUNCTION constructor;
};

// A script number as the constructors accept it: integers, and floats unless integerOnly.
bool ReadNumber(HSQUIRRELVM vm, SQInteger index, bool integerOnly) {
    const SQObjectType type = sq_gettype(vm, index);
    return type == OT_INTEGER || (!integerOnly && type == OT_FLOAT);
}

template <typename T>
SQInteger ReleaseRecord(SQUserPointer p, SQInteger) {
    // The hook receives an untyped pointer, so T must be the type the record was allocated as.
    delete static_cast<T*>(p);
    return 1;
}

// Gives the instance under construction (index 1) its record, or refills the record it
// already has when a script calls the constructor again on a live instance.
template <typename T>
SQInteger AttachRecord(HSQUIRRELVM vm, const T& value, SQUserPointer tag) {
    if (sq_gettype(vm, 1) != OT_INSTANCE) return sq_throwerror(vm, "the object is not a class instance");
    SQUserPointer existing = GetTaggedInstance(vm, 1, tag);
    if (existing) {
        *static_cast<T*>(existing) = value;
        return 0;
    }
    // The nothrow form turns a failed allocation into a script error instead of a C++ exception
    // passing through the VM.
    T* record = new (std::nothrow) T(value);
    if (!record) return sq_throwerror(vm, "out of memory");
    // The record belongs to this function until this call succeeds, so the failure path deletes
    // it. The hook set afterwards makes the instance its owner.
    if (SQ_FAILED(sq_setinstanceup(vm, 1, record))) {
        delete record;
        return sq_throwerror(vm, "the object is not a class instance");
    }
    sq_setreleasehook(vm, 1, ReleaseRecord<T>);
    return 0;
}

SQInteger ConstructVector2D(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) < 2 || !ReadNumber(vm, 2, false) || !ReadNumber(vm, 3, false))
        return sq_throwerror(vm, ARGUMENT_ERROR);
    return AttachRecord(vm, MakeVector2D(ReadFloatArg(vm, 2), ReadFloatArg(vm, 3)), Vector2DTypeTag());
}

SQInteger ConstructVectorScreen(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) < 2 || !ReadNumber(vm, 2, false) || !ReadNumber(vm, 3, false))
        return sq_throwerror(vm, ARGUMENT_ERROR);
    // Floats pass the check above but are read as integers, so no fraction reaches the record.
    return AttachRecord(vm, MakeVectorScreen(ReadIntArg(vm, 2), ReadIntArg(vm, 3)), VectorScreenTypeTag());
}

SQInteger ConstructColour(HSQUIRRELVM vm) {
    // Floats are refused here, unlike in the other two constructors: Colour(1.0, 2, 3) throws. A
    // fourth argument is ignored and alpha stays 255.
    if (ScriptArgCount(vm) < 3 || !ReadNumber(vm, 2, true) || !ReadNumber(vm, 3, true) || !ReadNumber(vm, 4, true))
        return sq_throwerror(vm, ARGUMENT_ERROR);
    return AttachRecord(vm, MakeColour(ReadIntArg(vm, 2), ReadIntArg(vm, 3), ReadIntArg(vm, 4)), ColourTypeTag());
}

const ValueMember kVector2DMembers[] = {{"x", offsetof(Vector2D, x), true}, {"y", offsetof(Vector2D, y), true}};
// z is left out, so a script that asks for it gets MEMBER_ERROR.
const ValueMember kVectorScreenMembers[] = {{"x", offsetof(VectorScreen, x), false},
                                            {"y", offsetof(VectorScreen, y), false}};
const ValueMember kColourMembers[] = {{"r", offsetof(Colour, r), false},
                                      {"g", offsetof(Colour, g), false},
                                      {"b", offsetof(Colour, b), false},
                                      {"a", offsetof(Colour, a), false}};

// The declarations' addresses are the type tags.
const ValueClassDecl kVector2D = {"Vector2D", kVector2DMembers, 2, ConstructVector2D};
const ValueClassDecl kVectorScreen = {"VectorScreen", kVectorScreenMembers, 2, ConstructVectorScreen};
const ValueClassDecl kColour = {"Colour", kColourMembers, 4, ConstructColour};

// The class of self among the three (also for a script class derived from one of them),
// the member named by index 2 and self's record (null when it has none).
bool FindMember(HSQUIRRELVM vm, const ValueClassDecl*& decl, const ValueMember*& member, unsigned char*& object) {
    static const ValueClassDecl* const kDecls[] = {&kVector2D, &kVectorScreen, &kColour};
    decl = nullptr;
    SQUserPointer up = nullptr;
    for (const ValueClassDecl* candidate : kDecls) {
        bool found = false;
        // found can be true while the pointer is null, so found alone settles the class and the
        // missing record is left for the caller to report.
        up = GetTaggedInstance(vm, 1, const_cast<ValueClassDecl*>(candidate), &found);
        if (found) {
            decl = candidate;
            break;
        }
    }
    if (!decl) return false;
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &key))) return false;
    member = nullptr;
    for (size_t i = 0; i < decl->memberCount; ++i) {
        if (std::strcmp(decl->members[i].name, key) == 0) member = &decl->members[i];
    }
    object = static_cast<unsigned char*>(up);
    return member != nullptr;
}

void PushMember(HSQUIRRELVM vm, const ValueMember& member, const unsigned char* object) {
    if (member.isFloat) {
        float value;
        std::memcpy(&value, object + member.offset, sizeof(value));
        sq_pushfloat(vm, value);
    } else {
        int32_t value;
        std::memcpy(&value, object + member.offset, sizeof(value));
        sq_pushinteger(vm, value);
    }
}

SQInteger ValueGet(HSQUIRRELVM vm) {
    const ValueClassDecl* decl = nullptr;
    const ValueMember* member = nullptr;
    unsigned char* object = nullptr;
    // object may still be null after success, hence the second test. In this order an unknown key
    // is reported before a missing record.
    if (!FindMember(vm, decl, member, object)) return sq_throwerror(vm, MEMBER_ERROR);
    if (!object) return sq_throwerror(vm, INSTANCE_ERROR);
    PushMember(vm, *member, object);
    return 1;
}

// Stores the value unchanged (no byte cut: r = 300 stays 300) and yields the stored value.
SQInteger ValueSet(HSQUIRRELVM vm) {
    const ValueClassDecl* decl = nullptr;
    const ValueMember* member = nullptr;
    unsigned char* object = nullptr;
    if (!FindMember(vm, decl, member, object)) return sq_throwerror(vm, MEMBER_ERROR);
    if (!object) return sq_throwerror(vm, INSTANCE_ERROR);
    if (member->isFloat) {
        const float value = static_cast<float>(ReadFloatArg(vm, 3));
        std::memcpy(object + member->offset, &value, sizeof(value));
    } else {
        // The step through uint32_t keeps the low 32 bits: 4294967301 is stored as 5.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(ReadIntArg(vm, 3)));
        std::memcpy(object + member->offset, &value, sizeof(value));
    }
    PushMember(vm, *member, object);
    return 1;
}

// Expects the class on top of the stack and leaves it there. After the two pushes the class is at
// -3, the name at -2 and the closure at -1; sq_newslot then pops the last two.
void NewClassSlot(HSQUIRRELVM vm, const char* name, SQFUNCTION function, SQInteger nparams, const char* mask) {
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    // With nparams 0 the VM checks nothing, as for the constructors, which test their own
    // arguments.
    if (nparams) sq_setparamscheck(vm, nparams, mask);
    sq_setnativeclosurename(vm, -1, name);
    sq_newslot(vm, -3, SQFalse);
}

void DeclareValueClass(HSQUIRRELVM vm, const ValueClassDecl& decl) {
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, decl.name, -1);
    if (SQ_SUCCEEDED(sq_newclass(vm, SQFalse))) {
        // The tag is what GetTaggedInstance matches against; without it neither member access nor
        // native arguments would recognise the instances.
        sq_settypetag(vm, -1, const_cast<ValueClassDecl*>(&decl));
        NewClassSlot(vm, "constructor", decl.constructor, 0, nullptr);
        NewClassSlot(vm, "_get", ValueGet, 2, "xs");
        NewClassSlot(vm, "_set", ValueSet, 3, "xsn|b|s|x");
        sq_newslot(vm, -3, SQFalse);
    }
    // Restores the caller's stack on both paths, whether or not the class was created.
    sq_settop(vm, top);
}

}  // namespace

SQUserPointer ColourTypeTag() {
    return const_cast<ValueClassDecl*>(&kColour);
}
SQUserPointer VectorScreenTypeTag() {
    return const_cast<ValueClassDecl*>(&kVectorScreen);
}
SQUserPointer Vector2DTypeTag() {
    return const_cast<ValueClassDecl*>(&kVector2D);
}

// Must run before PushColour, which finds its class by name in the root table and pushes null when
// it is absent.
void RegisterValueClasses(HSQUIRRELVM vm) {
    DeclareValueClass(vm, kVector2D);
    DeclareValueClass(vm, kVectorScreen);
    DeclareValueClass(vm, kColour);
}

bool GetColourArg(HSQUIRRELVM vm, SQInteger index, Colour& out, bool& isError) {
    isError = false;
    const SQObjectType type = sq_gettype(vm, index);
    if (type == OT_NULL) return false;
    SQUserPointer up = GetTaggedInstance(vm, index, ColourTypeTag());
    // A Colour without a record is an error as well. out is left untouched whenever the result is
    // false.
    if (!up) {
        isError = true;
        return false;
    }
    out = *static_cast<const Colour*>(up);
    return true;
}

void PushColour(HSQUIRRELVM vm, const Colour& colour) {
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, "Colour", -1);
    Colour* record = nullptr;
    // Each test needs the previous step's result on top of the stack. sq_createinstance does not
    // run the script constructor, so the record is attached by hand below. The type test covers a
    // script that has stored something else under this name.
    if (SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLASS && SQ_SUCCEEDED(sq_createinstance(vm, -1))) {
        record = new (std::nothrow) Colour(colour);
        if (record && SQ_SUCCEEDED(sq_setinstanceup(vm, -1, record))) {
            sq_setreleasehook(vm, -1, ReleaseRecord<Colour>);
            HSQOBJECT instance;
            sq_getstackobj(vm, -1, &instance);
            // Without this reference, sq_settop would drop the last one, and the release hook
            // would free the record before the instance is pushed again.
            sq_addref(vm, &instance);
            sq_settop(vm, top);
            sq_pushobject(vm, instance);
            sq_release(vm, &instance);
            return;
        }
        // Reached with null after a failed allocation, where delete does nothing, or with a record
        // that no instance took over.
        delete record;
    }
    sq_settop(vm, top);
    sq_pushnull(vm);
}
