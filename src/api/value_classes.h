#pragma once
// The three value classes scripts build with a constructor: Colour, VectorScreen, Vector2D.
// Each record is the native object of one script instance and is owned by that instance.
// The member offsets are bound as script variables, so the layouts below are fixed.

#include <cstdint>

struct Colour {
    int32_t r;  // offset 0
    int32_t g;  // offset 4
    int32_t b;  // offset 8
    int32_t a;  // offset 12
};

struct VectorScreen {
    int32_t x;  // offset 0
    int32_t y;  // offset 4
    int32_t z;  // always 0; not a script member
};

struct Vector2D {
    float x;  // offset 0
    float y;  // offset 4
};

static_assert(sizeof(Colour) == 16, "Colour is four 32-bit integers");
static_assert(sizeof(VectorScreen) == 12, "VectorScreen is three 32-bit integers");
static_assert(sizeof(Vector2D) == 8, "Vector2D is two floats");

// Colour(r, g, b): each component keeps its low 8 bits (300 -> 44, -1 -> 255); alpha is 255.
Colour MakeColour(int64_t r, int64_t g, int64_t b);
// VectorScreen(x, y): each value goes through a signed 16-bit number (70000 -> 4464).
VectorScreen MakeVectorScreen(int64_t x, int64_t y);
Vector2D MakeVector2D(double x, double y);


#include <squirrel.h>

// Declares Vector2D, VectorScreen and Colour (in that order) in the VM's root table, with
// their constructors and their members read and written through "_get" and "_set".
void RegisterValueClasses(HSQUIRRELVM vm);

// A Colour argument: true with its components when index holds a Colour instance. Null
// gives false and no error; any other value gives false with isError set, and the caller
// fails the call with "GetInstance: Invalid argument type".
bool GetColourArg(HSQUIRRELVM vm, SQInteger index, Colour& out, bool& isError);
constexpr const char* COLOUR_ARG_ERROR = "GetInstance: Invalid argument type";
// Pushes a new Colour instance holding a copy of the record (null when it cannot be made).
void PushColour(HSQUIRRELVM vm, const Colour& colour);

// The type tags of the three classes' instances (stable for the process).
SQUserPointer ColourTypeTag();
SQUserPointer VectorScreenTypeTag();
SQUserPointer Vector2DTypeTag();
